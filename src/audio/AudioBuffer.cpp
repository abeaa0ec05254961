/*
 * Uploads one WAV sound into an OpenAL buffer and binds it to emitters' sources. Load fetches the
 * file's bytes from the resource cache, parses them, generates a buffer and fills it. On each
 * failure it leaves a readable reason in m_error and no buffer. A file-wide counter tracks
 * generated buffers: each buffer adds one on creation and removes it in Unload. Attach and Detach
 * keep a count of emitters bound to the buffer.
 */
#include "audio/AudioBuffer.h"

#include "audio/Emitter.h"
#include "audio/WavReader.h"
#include "resourceman/ResCache.h"
#include "utility/Diagnostics.h"

namespace Audio {
namespace {

// Buffers generated minus buffers deleted, across all Buffer objects.
int g_liveBuffers = 0;

// Anything but 1 channel counts as stereo, and anything but 8 bits as 16. Example: 2 channels at 8
// bits gives AL_FORMAT_STEREO8.
ALenum FormatOf(const WavData& w) {
    if (w.channels == 1) return w.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return w.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

}  // namespace

int LiveBufferCount() { return g_liveBuffers; }
void CountBuffers(int delta) { g_liveBuffers += delta; }

bool Buffer::Load(const std::string& fileName) {
    m_error.clear();
    // An empty name returns before Unload, so a buffer already loaded stays.
    if (fileName.empty()) return false;
    Unload();
    const Utility::ResCache::Data bytes = Utility::ResCache::Get(fileName);
    if (!bytes) {
        m_error = "sound file " + fileName + " is missing or unreadable; the sound is not played";
        return false;
    }
    WavData wav;
    std::string why, cut;
    if (!ParseWav(bytes.data(), bytes.size(), wav, &why, &cut)) {
        m_error = "sound file " + fileName + " is damaged: " + why + "; the sound is not played";
        return false;
    }
    // A truncated file still loads; only the samples present are uploaded, and a warning names how
    // much.
    if (!cut.empty())
        Utility::ReportWarning("audio: sound file " + fileName + " is cut short: " + cut + "; the " +
                               std::to_string(wav.size) + " bytes of samples there are played");
    // Clears any stale error so the check below reports only alGenBuffers.
    alGetError();
    alGenBuffers(1, &m_buffer);
    if (alGetError() != AL_NO_ERROR) {
        m_buffer = 0;
        return false;
    }
    // Counted right after creation so the Unload on the failure path below balances it.
    CountBuffers(1);
    alBufferData(m_buffer, FormatOf(wav), wav.pcm, static_cast<ALsizei>(wav.size), static_cast<ALsizei>(wav.frequency));
    if (alGetError() != AL_NO_ERROR || alIsBuffer(m_buffer) != AL_TRUE) {
        m_error = "sound file " + fileName + " was refused by OpenAL; the sound is not played";
        Unload();
        return false;
    }
    return true;
}

void Buffer::Unload() {
    if (m_buffer == 0) return;
    alDeleteBuffers(1, &m_buffer);
    CountBuffers(-1);
    m_buffer = 0;
}

bool Buffer::Attach(Emitter* emitter) {
    if (!IsLoaded() || !emitter) return false;
    // An emitter already holding a buffer is refused; Detach it first.
    if (emitter->GetBufferID() != 0) return false;
    alGetError();
    alSourcei(emitter->GetSource(), AL_BUFFER, static_cast<ALint>(m_buffer));
    if (alGetError() != AL_NO_ERROR) return false;
    ++m_attachCount;
    return true;
}

bool Buffer::Detach(Emitter* emitter) {
    // Only the emitter bound to this buffer is detached. One without a source still lowers the
    // count.
    if (!emitter || emitter->GetBufferID() != m_buffer) return false;
    if (emitter->GetSource() != 0) alSourcei(emitter->GetSource(), AL_BUFFER, 0);
    --m_attachCount;
    return true;
}

}  // namespace Audio
