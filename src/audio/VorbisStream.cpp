/*
 * Decodes an Ogg Vorbis stream held wholly in memory through the run-time bound vorbisfile
 * functions, and checks an Ogg buffer's page structure without decoding it. The static
 * MemoryStream functions are the ov_callbacks: each casts its opaque pointer back to the
 * MemoryStream that Open creates and passes to ov_open_callbacks, so reads and seeks move one
 * shared position over the owned bytes. Read and Rewind do nothing until Open succeeds. Close
 * clears the decoder and frees both the decoder and the stream, and it runs at the start of Open
 * and in the destructor.
 */
#include "audio/VorbisStream.h"

#include <cstdio>
#include <cstring>

#include "audio/VorbisLibrary.h"

namespace Audio {

size_t MemoryStream::Read(void* destination, size_t size, size_t count, void* stream) {
    auto* s = static_cast<MemoryStream*>(stream);
    if (!s || !destination || size == 0) return 0;
    const size_t left = s->position < s->bytes.size() ? s->bytes.size() - s->position : 0;
    // Whole items only, as fread counts them.
    size_t items = left / size;
    // Example: with 10 bytes left, size 4 and count 5, items is 2. So 8 bytes are copied, the
    // position advances by 8, and 2 is returned.
    if (items > count) items = count;
    const size_t n = items * size;
    if (n) std::memcpy(destination, s->bytes.data() + s->position, n);
    s->position += n;
    return items;
}

int MemoryStream::Seek(void* stream, int64_t offset, int whence) {
    auto* s = static_cast<MemoryStream*>(stream);
    if (!s) return -1;
    const int64_t size = static_cast<int64_t>(s->bytes.size());
    int64_t base;
    switch (whence) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = static_cast<int64_t>(s->position); break;
        case SEEK_END: base = size; break;
        default: return 0;
    }
    // Compare without overflowing: the new position must lie in 0..size.
    if (offset > size - base || offset < -base) return -1;
    // Example: with 100 bytes, SEEK_END and offset -10 give position 90. Offset 1 is refused
    // because 1 > 100 - 100.
    s->position = static_cast<size_t>(base + offset);
    return 0;
}

int MemoryStream::Close(void*) { return 0; }  // the VorbisStream owns the bytes

long MemoryStream::Tell(void* stream) {
    auto* s = static_cast<MemoryStream*>(stream);
    return s ? static_cast<long>(s->position) : -1;
}

// Each page's length is its 27-byte header, plus one size byte per segment, plus the sum of those
// sizes. The walk stops with a description at the first page that does not fit or lacks the
// capture pattern. Only the last whole page's flags byte is kept, to test the end-of-stream bit.
std::string OggEndProblem(const std::vector<uint8_t>& bytes) {
    // Page header: "OggS", version, flags, granule (8), serial (4),
    // sequence (4), checksum (4), segment count, then the segment sizes.
    constexpr size_t kHeader = 27;
    constexpr uint8_t kEndOfStream = 0x04;
    const size_t size = bytes.size();
    size_t pos = 0, pages = 0;
    uint8_t lastFlags = 0;
    while (pos < size) {
        if (size - pos < kHeader)
            return "it ends in the header of page " + std::to_string(pages + 1) + " (cut short)";
        const uint8_t* page = bytes.data() + pos;
        if (std::memcmp(page, "OggS", 4) != 0)
            return "no Ogg page starts at byte " + std::to_string(pos) + " (after " + std::to_string(pages) + " pages)";
        const size_t segments = page[26];
        if (size - pos - kHeader < segments)
            return "it ends in the header of page " + std::to_string(pages + 1) + " (cut short)";
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += page[kHeader + i];
        const size_t end = kHeader + segments + body;
        // Example: a page with 2 segments of 255 and 10 bytes needs 27 + 2 + 265 = 294 bytes. With
        // 200 bytes left, it reports 94 missing.
        if (size - pos < end)
            return "page " + std::to_string(pages + 1) + " lacks " + std::to_string(end - (size - pos)) +
                   " of its bytes (cut short)";
        lastFlags = page[5];
        pos += end;
        ++pages;
    }
    if (pages == 0) return "it holds no Ogg page";
    if (!(lastFlags & kEndOfStream))
        return "its last page (" + std::to_string(pages) + ") does not end the stream (cut short)";
    return std::string();
}

struct VorbisStream::Decoder {
    OggVorbis_File file;
};

VorbisStream::VorbisStream() = default;

VorbisStream::~VorbisStream() { Close(); }

bool VorbisStream::Open(std::vector<uint8_t> bytes) {
    Close();
    const VorbisFunctions& ov = Vorbis();
    if (!ov.available || bytes.empty()) return false;
    m_stream = std::make_unique<MemoryStream>();
    m_stream->bytes = std::move(bytes);
    m_decoder = std::make_unique<Decoder>();
    std::memset(&m_decoder->file, 0, sizeof(m_decoder->file));
    ov_callbacks callbacks;
    callbacks.read_func = &MemoryStream::Read;
    // A captureless lambda adapts Seek to the library's ogg_int64_t offset and converts to the
    // plain function pointer the callbacks struct holds.
    callbacks.seek_func = [](void* s, ogg_int64_t offset, int whence) {
        return MemoryStream::Seek(s, static_cast<int64_t>(offset), whence);
    };
    callbacks.close_func = &MemoryStream::Close;
    callbacks.tell_func = &MemoryStream::Tell;
    if (ov.ov_open_callbacks(m_stream.get(), &m_decoder->file, nullptr, 0, callbacks) != 0) {
        // A failed open leaves nothing for ov_clear to free.
        m_decoder.reset();
        m_stream.reset();
        return false;
    }
    // m_open is set before the info check, so that a failure there goes through Close and runs
    // ov_clear. Close also pairs NoteDecoderClosed with this note.
    m_open = true;
    NoteDecoderOpened();
    const vorbis_info* info = ov.ov_info(&m_decoder->file, -1);
    if (!info) {
        Close();
        return false;
    }
    m_channels = info->channels;
    m_rate = info->rate;
    return true;
}

void VorbisStream::Close() {
    if (m_open) {
        if (Vorbis().ov_clear) Vorbis().ov_clear(&m_decoder->file);
        m_open = false;
        NoteDecoderClosed();
    }
    m_decoder.reset();
    m_stream.reset();
    m_channels = 0;
    m_rate = 0;
}

long VorbisStream::Read(char* destination, int length) {
    if (!m_open || length <= 0) return 0;
    int section = 0;
    // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. The logical section
    // number is discarded.
    return Vorbis().ov_read(&m_decoder->file, destination, length, 0, 2, 1, &section);
}

bool VorbisStream::Rewind() {
    if (!m_open) return false;
    return Vorbis().ov_time_seek(&m_decoder->file, 0.0) == 0;
}

}  // namespace Audio
