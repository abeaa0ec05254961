/*
 * Wraps one OpenAL source borrowed from a SourcePool and the IBuffer bound to it. Attach borrows
 * the source, binds the buffer and resets the per-source settings an earlier sound left. Each
 * setter stores its value in a field and sends it to OpenAL only while a source is held, and the
 * gain sent is always m_gain × m_mix. When the emitter is torn down, the buffer is let go before
 * the source goes back to the pool, so a stream can still unqueue its blocks from that source.
 */
#include "audio/Emitter.h"

#include "audio/AudioBuffer.h"
#include "audio/SourcePool.h"
#include "audio/Space.h"

namespace Audio {

Emitter::Emitter(SourcePool* pool) : m_pool(pool) {}

Emitter::~Emitter() {
    // Detaching while the source is still held lets a stream stop the source and unqueue its
    // blocks first.
    if (m_buffer) m_buffer->Detach(this);
    m_buffer = nullptr;
    if (m_source != 0) {
        alSourcei(m_source, AL_BUFFER, 0);
        ReleaseSource();
    }
}

bool Emitter::Attach(IBuffer* buffer, int priorityClass, bool positional, bool looping) {
    // An emitter that already holds a source or a buffer refuses, so callers must Detach and
    // ReleaseSource before binding again.
    if (!buffer || !m_pool || m_source != 0 || m_buffer) return false;
    if (!m_pool->AcquireSource(this, priorityClass)) return false;
    // A stream's Attach fills its first blocks at once, and FillBuffer reads IsLooping to decide
    // whether to rewind at the end of the data.
    m_looping = looping;  // a stream reads it while it queues its first blocks
    if (alIsSource(m_source) != AL_TRUE || !buffer->Attach(this)) {
        ReleaseSource();
        return false;
    }
    m_gain = 1.0f;
    m_mix = 1.0f;
    // Sources are shared: undo what an earlier sound set on this one.
    alSourcef(m_source, AL_REFERENCE_DISTANCE, 1.0f);
    m_buffer = buffer;
    m_stopRequested = false;
    // Sets relative mode and rolloff, and sends the stored position again in the new mode.
    SetPositional(positional);
    // Runs after m_buffer is set, so it can tell a stream from a whole buffer.
    SetLooping(looping);
    m_class = priorityClass;
    return true;
}

void Emitter::Play() {
    m_stopRequested = false;
    if (m_source != 0) alSourcePlay(m_source);
}

void Emitter::Stop() {
    m_stopRequested = true;
    if (m_source != 0) alSourceStop(m_source);
}

void Emitter::SetGain(float gain) {
    m_gain = gain;
    // For example, a gain of 0.5 with a mix of 0.3 sends 0.15.
    if (m_source != 0) alSourcef(m_source, AL_GAIN, m_gain * m_mix);
}

void Emitter::SetMix(float mix) {
    m_mix = mix;
    if (m_source != 0) alSourcef(m_source, AL_GAIN, m_gain * m_mix);
}

void Emitter::SetPosition(float x, float y, float z) {
    m_position[0] = x;
    m_position[1] = y;
    m_position[2] = z;
    if (m_source != 0) {
        const float atListener[3] = {0.0f, 0.0f, 0.0f};
        float al[3];
        // With AL_SOURCE_RELATIVE on, the origin is the listener. The stored position is kept, so
        // switching back to positional restores it.
        ToOpenAL(m_positional ? m_position : atListener, al);
        alSourcefv(m_source, AL_POSITION, al);
    }
}

void Emitter::SetReferenceDistance(float distance) {
    // Zero or a negative distance is ignored. The value is not stored, and the next Attach resets
    // it to 1.
    if (m_source != 0 && distance > 0.0f) alSourcef(m_source, AL_REFERENCE_DISTANCE, distance);
}

void Emitter::SetPositional(bool positional) {
    m_positional = positional;
    if (m_source != 0) {
        // Positional sounds use world coordinates with rolloff 1. Other sounds sit relative to the
        // listener with rolloff 0, so they do not fade with distance.
        alSourcei(m_source, AL_SOURCE_RELATIVE, positional ? AL_FALSE : AL_TRUE);
        alSourcef(m_source, AL_ROLLOFF_FACTOR, positional ? 1.0f : 0.0f);
        SetPosition(m_position[0], m_position[1], m_position[2]);
    }
}

void Emitter::SetLooping(bool looping) {
    m_looping = looping;
    if (m_source != 0) {
        const bool streaming = m_buffer && m_buffer->IsStreaming();
        // A stream rewinds itself in FillBuffer and Update, so OpenAL looping stays off for it.
        alSourcei(m_source, AL_LOOPING, (looping && !streaming) ? AL_TRUE : AL_FALSE);
    }
}

ALint Emitter::GetState() const {
    // An emitter without a source reports AL_STOPPED.
    ALint state = AL_STOPPED;
    if (m_source != 0) alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return state;
}

bool Emitter::IsStopped() const {
    if (m_source == 0) return true;
    const ALint s = GetState();
    // AL_STOPPED and any other state count as stopped.
    return s != AL_INITIAL && s != AL_PLAYING && s != AL_PAUSED;
}

bool Emitter::IsSounding() const {
    if (m_source == 0) return false;
    if (!IsStopped()) return true;
    // A stream whose source ran dry between two refills is stopped in OpenAL but still counts as
    // sounding while its buffer delivers.
    return m_buffer && m_buffer->IsDelivering(this);
}

bool Emitter::Update() { return m_buffer ? m_buffer->Update() : false; }

ALuint Emitter::GetBufferID() const { return m_buffer ? m_buffer->GetBufferID() : 0; }

void Emitter::Detach() {
    if (m_source != 0) {
        // The source is stopped before the buffer is unbound from it.
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
    }
    if (m_buffer) m_buffer->Detach(this);
    m_buffer = nullptr;
}

void Emitter::ReleaseSource() {
    if (m_source == 0) return;
    alSourceStop(m_source);
    if (m_pool)
        m_pool->ReturnSource(this);  // clears m_source
    // Also cleared when there is no pool to do it.
    m_source = 0;
}

}  // namespace Audio
