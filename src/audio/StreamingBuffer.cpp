/*
 * Streams an Ogg Vorbis file held wholly in memory: VorbisStream decodes it a block at a time into
 * kBufferCount OpenAL buffers. m_idle lists the buffers not queued on the source. Attach queues
 * kStartBlocks blocks. Each Update moves played buffers back to m_idle, tops the queue up,
 * restarts a source that ran dry, and rewinds a looping stream that has nothing queued. m_ended
 * and m_damaged end the refills. Only one emitter holds the stream at a time: attaching another
 * detaches the first and makes it forget the buffer.
 */
#include "audio/StreamingBuffer.h"

#include <algorithm>
#include <cstdio>

#include "audio/Emitter.h"
#include "audio/VorbisLibrary.h"
#include "audio/VorbisStream.h"
#include "utility/Diagnostics.h"

namespace Audio {
namespace {

// Empty files and files over 64 MiB are refused.
constexpr long kMaxFileBytes = 64L * 1024 * 1024;

bool ReadWholeFile(const std::string& fileName, std::vector<uint8_t>& out) {
    std::FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    // The size comes from ftell at the end of the file. A failed seek gives -1, which the size
    // check refuses.
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size > 0 && size <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(static_cast<size_t>(size));
        // A short read fails the whole read.
        ok = std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    // The file is closed on every path once it has been opened.
    std::fclose(f);
    return ok;
}

}  // namespace

// One decoder object is made here and reused across later loads.
StreamingBuffer::StreamingBuffer() : m_stream(std::make_unique<VorbisStream>()) {}

// Releases the AL buffers and detaches any emitter before the members go.
StreamingBuffer::~StreamingBuffer() { Unload(); }

void StreamingBuffer::ChooseFormat(int channels, long rate, ALenum& format, size_t& blockSize) {
    format = 0;
    blockSize = 0;
    // A zero or negative rate gives format 0, so the file is refused.
    if (rate <= 0) return;
    const size_t f = static_cast<size_t>(rate);
    switch (channels) {
        // A quarter second of 16-bit audio is rate × channels / 2 bytes, rounded down to whole
        // frames. At 44100 Hz, mono gives 22050 bytes, and stereo gives 44100 bytes, which is
        // 11025 frames of 4 bytes.
        case 1: format = AL_FORMAT_MONO16; blockSize = f / 2 - (f / 2) % 2; break;
        case 2: format = AL_FORMAT_STEREO16; blockSize = f - f % 4; break;
        // The quad and 5.1 formats are OpenAL extension enums, looked up by name at run time.
        case 4: format = alGetEnumValue("AL_FORMAT_QUAD16"); blockSize = 2 * f - (2 * f) % 8; break;
        case 6: format = alGetEnumValue("AL_FORMAT_51CHN16"); blockSize = 3 * f - (3 * f) % 12; break;
        default: break;
    }
    // A lookup result of 0 or -1 counts as unsupported.
    if (format == 0 || format == -1) {
        format = 0;
        blockSize = 0;
    }
}

bool StreamingBuffer::Load(const std::string& fileName) {
    // Cleared first, so a failure without a message (an empty name, no Vorbis library, no AL
    // buffers) leaves GetLoadError empty, and the cache gives no warning of its own.
    m_error.clear();
    if (fileName.empty()) return false;
    // The previous file, its buffers and any attached emitter are released before loading.
    Unload();
    m_fileName = fileName;
    // m_fileName is already set, so later warnings can name the file.
    if (!Vorbis().available) return false;  // said once when the library failed to load
    m_buffers.assign(kBufferCount, 0);
    // Clears any pending error, so the check below sees only alGenBuffers.
    alGetError();
    alGenBuffers(kBufferCount, m_buffers.data());
    if (alGetError() != AL_NO_ERROR) {
        m_buffers.clear();
        return false;
    }
    // Kept balanced by the negative count in Unload.
    CountBuffers(kBufferCount);
    if (!Open(fileName)) {
        // Deletes the buffers just generated.
        Unload();
        return false;
    }
    return alIsBuffer(m_buffers.front()) == AL_TRUE;
}

bool StreamingBuffer::Open(const std::string& fileName) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(fileName, bytes)) {
        m_error = "sound file " + fileName + " is missing or unreadable; it is not played";
        return false;
    }
    // Checked before the bytes are moved into the decoder.
    const std::string damage = OggEndProblem(bytes);
    if (!m_stream->Open(std::move(bytes))) {
        m_error = "sound file " + fileName + " is not an Ogg Vorbis stream" +
                  (damage.empty() ? std::string() : " (" + damage + ")") + "; it is not played";
        return false;
    }
    // The decoder plays what is there without a word; the player is told.
    if (!damage.empty())
        Utility::ReportWarning("audio: sound file " + fileName + " is damaged: " + damage +
                               "; the part that is there is played");
    size_t blockSize = 0;
    ChooseFormat(m_stream->GetChannels(), m_stream->GetRate(), m_format, blockSize);
    m_frequency = m_stream->GetRate();
    if (m_format == 0 || blockSize == 0) {
        m_error = "sound file " + fileName + " has a channel count that cannot be played; it is not played";
        m_stream->Close();
        return false;
    }
    m_block.assign(blockSize, 0);
    // A newly opened file starts undamaged.
    m_damaged = false;
    return true;
}

void StreamingBuffer::Unload() {
    // The emitter is detached first, so the source unqueues the buffers before they are deleted.
    if (m_attached) Detach(m_attached);
    if (!m_buffers.empty()) {
        alDeleteBuffers(static_cast<ALsizei>(m_buffers.size()), m_buffers.data());
        CountBuffers(-static_cast<int>(m_buffers.size()));
        m_buffers.clear();
    }
    m_idle.clear();
    m_stream->Close();
    m_block.clear();
    m_format = 0;
}

void StreamingBuffer::Rewind() {
    // A failed rewind counts as damage, which stops all further refills.
    if (!m_stream->Rewind()) m_damaged = true;
}

void StreamingBuffer::TopUp(int most) {
    // Takes buffers from the back of m_idle. A buffer is removed only after a successful fill, so
    // a failed one stays idle, and the first failure ends the loop.
    for (int n = 0; n < most && !m_idle.empty(); ++n) {
        if (!FillBuffer(m_idle.back())) break;
        m_idle.pop_back();
    }
}

bool StreamingBuffer::FillBuffer(ALuint b) {
    // Nothing is filled without an attached source, after damage, or before a format has been
    // chosen.
    if (!m_attached || m_attached->GetSource() == 0 || m_damaged || m_block.empty()) return false;
    // Frame bytes for 16-bit mono (2) and stereo (4), used below to trim a partial frame.
    const int frame = (m_format == AL_FORMAT_MONO16) ? 2 : (m_format == AL_FORMAT_STEREO16 ? 4 : 1);
    const size_t size = m_block.size();
    size_t n = 0;
    bool rewound = false;
    size_t atRewind = 0;
    while (n < size) {
        const long got = m_stream->Read(m_block.data() + n, static_cast<int>(size - n));
        if (got > 0) {
            // Capped, so a decoder that reports more than was asked cannot push n past the block.
            n += static_cast<size_t>(got) <= size - n ? static_cast<size_t>(got) : size - n;
            continue;
        }
        if (got < 0) {
            // Damaged data: what was decoded so far still plays, then the
            // stream ends (a looping one too, or it would play the damage
            // again and again).
            m_damaged = true;
            Utility::ReportWarning("audio: sound file " + m_fileName + " is damaged; its stream ends here");
            break;
        }
        // The end of the data: a looping stream carries on from its start in
        // the same block; a stream without a single sample stops.
        if (!m_attached->IsLooping() || (rewound && n == atRewind)) break;
        Rewind();
        if (m_damaged) break;
        rewound = true;
        atRewind = n;
    }
    // For stereo, 10003 bytes become 10000.
    n -= n % static_cast<size_t>(frame);
    // Zero bytes means the stream has ended, so TopUp stops and the buffer stays idle.
    if (n == 0) return false;
    alGetError();
    alBufferData(b, m_format, m_block.data(), static_cast<ALsizei>(n), static_cast<ALsizei>(m_frequency));
    ALuint queued = b;
    alSourceQueueBuffers(m_attached->GetSource(), 1, &queued);
    // An error from either the data upload or the queueing counts as failure, and the buffer stays
    // in m_idle.
    return alGetError() == AL_NO_ERROR;
}

bool StreamingBuffer::Attach(Emitter* emitter) {
    if (!IsLoaded() || !emitter || emitter->GetSource() == 0) return false;
    // The previous emitter loses the stream and forgets the buffer, so it no longer points here.
    if (m_attached && m_attached != emitter) {
        // A stream plays on one emitter at a time: the previous one loses it.
        Emitter* previous = m_attached;
        Detach(previous);
        previous->ForgetBuffer();
    } else if (m_attached == emitter) {
        // Re-attaching the same emitter restarts the stream, because Detach rewinds it.
        Detach(emitter);
    }
    m_attached = emitter;
    m_ended = false;
    // Every buffer is idle before the first top-up.
    m_idle = m_buffers;
    TopUp(kStartBlocks);
    // Paired with the decrement in Detach. ReleaseUnused in the cache relies on this count to keep
    // buffers that are in use.
    ++m_attachCount;
    return true;
}

bool StreamingBuffer::Detach(Emitter* emitter) {
    // A null emitter detaches whichever emitter is attached.
    if (!m_attached || (emitter && emitter != m_attached)) return false;
    const ALuint source = m_attached->GetSource();
    if (source != 0) {
        alSourceStop(source);
        ALint queued = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        // The bound keeps the unqueue within the size of the dropped array.
        if (queued > 0 && queued <= kBufferCount) {
            ALuint dropped[kBufferCount];
            alSourceUnqueueBuffers(source, queued, dropped);
        }
        alSourcei(source, AL_BUFFER, 0);
    }
    // Rewound so the next Attach starts from the first sample.
    if (m_stream->IsOpen()) Rewind();
    m_idle = m_buffers;
    m_attached = nullptr;
    m_ended = false;
    --m_attachCount;
    return true;
}

bool StreamingBuffer::Update() {
    if (!m_attached || m_attached->GetSource() == 0 || m_ended) return false;
    if (m_attached->IsStopRequested()) {
        // Stopped on purpose: the refill must not start it again.
        m_ended = true;
        return false;
    }
    const ALuint source = m_attached->GetSource();
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    // Played buffers go back to m_idle, ready to be filled again.
    for (ALint i = 0; i < processed; ++i) {
        ALuint b = 0;
        alSourceUnqueueBuffers(source, 1, &b);
        if (b != 0) m_idle.push_back(b);
    }
    // Back to the starting amount at once when it ran low, then a little
    // more each update up to the full four seconds.
    TopUp(std::max(kStartBlocks - GetQueuedCount(), 0) + kTopUpPerUpdate);
    ALint queued = 0, state = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_INITIAL) return true;
    if (state == AL_PAUSED) return true;
    // Blocks are queued but the source is stopped, so it ran dry and is started again.
    if (queued > 0) {
        // The source ran dry before the refill (OpenAL stops it then):
        // start it again.
        alSourcePlay(source);
        return true;
    }
    // Nothing is queued. A looping stream starts over from its beginning, but a damaged one does
    // not.
    if (m_attached->IsLooping() && !m_damaged) {
        Rewind();
        TopUp(kStartBlocks);
        alSourcePlay(source);
        return true;
    }
    // Once ended, IsDelivering is false and Update does nothing until the next Attach or Detach.
    m_ended = true;
    return false;
}

bool StreamingBuffer::IsDelivering(const Emitter* emitter) const {
    // Only the attached emitter, while it holds a source, before the stream ends and without a
    // stop request.
    return emitter && emitter == m_attached && emitter->GetSource() != 0 && !m_ended &&
           !emitter->IsStopRequested();
}

}  // namespace Audio
