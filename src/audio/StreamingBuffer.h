// An Ogg Vorbis file kept in memory and decoded a quarter second at a time
// into OpenAL buffers queued on the one emitter that plays it. A looping
// stream goes on from its first sample inside the same block as its last, so
// it loops without a gap.
//
// The refill runs once per update of the human view, so one long frame (a
// load, a stall of a busy machine) must not run the queue dry: once playing,
// a stream keeps four seconds queued ahead. Only a second and a half is
// decoded when it starts and the rest a little each update, so starting the
// music costs no long frame of its own.
#pragma once

#include <AL/al.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/AudioBuffer.h"

namespace Audio {

class VorbisStream;

class StreamingBuffer : public IBuffer {
public:
    // Blocks of a quarter second: 4 s ahead at most, 1.5 s queued at once
    // when the stream starts (or after it ran low), two more each update.
    static constexpr int kBufferCount = 16;
    static constexpr int kStartBlocks = 6;
    static constexpr int kTopUpPerUpdate = 2;

    StreamingBuffer();
    ~StreamingBuffer() override;
    bool Load(const std::string& fileName) override;
    void Unload() override;
    bool IsStreaming() const override { return true; }
    ALuint GetBufferID() const override { return m_buffers.empty() ? 0 : m_buffers.front(); }
    bool IsLoaded() const override { return !m_buffers.empty() && m_buffers.front() != 0; }
    bool Attach(Emitter* emitter) override;
    bool Detach(Emitter* emitter) override;
    bool Update() override;
    bool IsDelivering(const Emitter* emitter) const override;

    // File into memory, decoder opened, format chosen.
    bool Open(const std::string& fileName);
    // Decodes one block into b and queues it on the attached emitter's source.
    bool FillBuffer(ALuint b);
    // Blocks queued on the attached emitter's source and not yet played out.
    int GetQueuedCount() const { return static_cast<int>(m_buffers.size() - m_idle.size()); }

    ALenum GetFormat() const { return m_format; }
    long GetFrequency() const { return m_frequency; }
    size_t GetBlockSize() const { return m_block.size(); }
    Emitter* GetAttachedEmitter() const { return m_attached; }
    bool IsDamaged() const { return m_damaged; }
    // Format and block size (bytes of a quarter second) for a channel count
    // and rate; format 0 when the count cannot be played.
    static void ChooseFormat(int channels, long rate, ALenum& format, size_t& blockSize);

private:
    void Rewind();
    // Fills and queues up to `most` of the idle buffers; stops at the end of
    // a stream that does not loop.
    void TopUp(int most);

    std::vector<ALuint> m_buffers;
    std::vector<ALuint> m_idle;  // of m_buffers, those not queued on the source
    ALenum m_format = 0;
    long m_frequency = 0;
    std::vector<char> m_block;
    std::unique_ptr<VorbisStream> m_stream;
    Emitter* m_attached = nullptr;
    std::string m_fileName;
    bool m_damaged = false;  // the decoder reported damaged data; no more refills
    bool m_ended = false;    // a non-looping stream has played out
};

}  // namespace Audio
