/*
 * Two timed processes change an emitter's gain by the ITimeProcess progress. FadeEmitterIn starts
 * the emitter and raises it to a target, and FadeEmitterOut lowers it from its gain at
 * construction and stops it at the end. Each process holds a shared_ptr, so an emitter MusicMan
 * has dropped keeps playing until its fade ends. PlayTrack swaps one track slot for a new emitter
 * from AudioMan, fades it in and hands the other slot to a fade-out. m_fadingOut keeps weak
 * references, so SetDucked can still reach tracks that are fading out. Fade times are read from
 * the AudioSettings section on first use.
 */
#include "audio/MusicMan.h"

#include <algorithm>

#include "audio/AudioMan.h"
#include "audio/Emitter.h"
#include "ini/IniFile.h"

namespace Audio {
namespace {

// Fades longer than ten minutes are a typing error.
constexpr unsigned kLongestFadeMs = 600000;

unsigned ReadFade(const AudioMan& audio, const char* key) {
    // kDefaultFadeMs is passed as the fallback, and the value is held between 0 and
    // kLongestFadeMs.
    return Utility::ReadIniClamped<unsigned int>(Utility::Key(key), Utility::Section("AudioSettings"),
                                                 audio.GetConfigFile(), MusicMan::kDefaultFadeMs, 0, kLongestFadeMs);
}

}  // namespace

FadeEmitterIn::FadeEmitterIn(std::shared_ptr<Emitter> emitter, int durationMs, float targetGain)
    : ITimeProcess(durationMs), m_gain(targetGain), m_emitter(std::move(emitter)) {}

void FadeEmitterIn::OnInitialize() {
    // FadeIn has already set the gain to 0, so the sound starts silent.
    if (m_emitter) m_emitter->Play();
}

void FadeEmitterIn::OnUpdate(int ms) {
    Advance(ms);
    // With a target of 0.8 and a progress of 0.25, the gain is set to 0.2.
    if (m_emitter) m_emitter->SetGain(m_gain * GetProgress());
}

FadeEmitterOut::FadeEmitterOut(std::shared_ptr<Emitter> emitter, int durationMs)
    : ITimeProcess(durationMs), m_gain(emitter ? emitter->GetGain() : 0.0f), m_emitter(std::move(emitter)) {}

void FadeEmitterOut::OnUpdate(int ms) {
    Advance(ms);
    if (!m_emitter) return;
    m_emitter->SetGain((1.0f - GetProgress()) * m_gain);
    // Stop marks a stop request, so a stream is not refilled and started again.
    if (GetProgress() >= 1.0f) m_emitter->Stop();
}

// Only the two slots are stopped. Emitters still held by fade-out processes play on until their
// fade ends.
MusicMan::~MusicMan() { StopAll(); }

void MusicMan::Initialize(AudioMan* audio, ProcessSystem::ProcessManager* processes, const std::string& track0,
                          const std::string& track1) {
    m_audio = audio;
    m_processes = processes;
    m_names[0] = track0;
    m_names[1] = track1;
}

void MusicMan::PlayTrack(int track) {
    if (!m_audio || !m_processes || (track != 0 && track != 1)) return;
    // Playing the same track again cuts the old emitter at once, without a fade.
    if (m_tracks[track]) {
        m_tracks[track]->Stop();
        m_tracks[track].reset();
    }
    std::shared_ptr<Emitter> e = m_audio->CreateEmitter(m_names[track]);
    // The current duck level is applied, so a track started during a pause comes in quiet.
    if (e) e->SetMix(m_ducked ? kDuckedMix : 1.0f);
    // A null emitter still makes FadeIn read the fade time.
    FadeIn(e);
    m_tracks[track] = e;
    // A reference, so the reset below clears the member slot itself.
    std::shared_ptr<Emitter>& other = m_tracks[1 - track];
    if (other) {
        FadeOut(other);
        // Only this slot is cleared. The FadeEmitterOut process keeps the emitter alive until it
        // stops.
        other.reset();
    }
}

void MusicMan::FadeIn(const std::shared_ptr<Emitter>& emitter) {
    // Read once, and only once an AudioMan is present, since the flag is set only then.
    if (!m_readIn && m_audio) {
        m_fadeInMs = ReadFade(*m_audio, "MusicFadeInTime");
        m_readIn = true;
    }
    if (!emitter || !m_processes) return;
    // The fade ends at whatever gain the emitter had when it was handed over.
    const float target = emitter->GetGain();
    emitter->SetGain(0.0f);
    m_processes->Attach(std::make_shared<FadeEmitterIn>(emitter, static_cast<int>(m_fadeInMs), target));
}

void MusicMan::FadeOut(const std::shared_ptr<Emitter>& emitter) {
    if (!m_readOut && m_audio) {
        m_fadeOutMs = ReadFade(*m_audio, "MusicFadeOutTime");
        m_readOut = true;
    }
    if (!emitter || !m_processes) return;
    m_processes->Attach(std::make_shared<FadeEmitterOut>(emitter, static_cast<int>(m_fadeOutMs)));
    // Expired entries are pruned first, so the list does not grow with each cross-fade.
    m_fadingOut.erase(std::remove_if(m_fadingOut.begin(), m_fadingOut.end(),
                                     [](const std::weak_ptr<Emitter>& w) { return w.expired(); }),
                      m_fadingOut.end());
    m_fadingOut.push_back(emitter);
}

void MusicMan::SetDucked(bool ducked) {
    // Repeating the current state changes nothing.
    if (ducked == m_ducked) return;
    m_ducked = ducked;
    const float mix = ducked ? kDuckedMix : 1.0f;
    for (const std::shared_ptr<Emitter>& t : m_tracks)
        if (t) t->SetMix(mix);
    for (const std::weak_ptr<Emitter>& w : m_fadingOut)
        if (std::shared_ptr<Emitter> e = w.lock()) e->SetMix(mix);
}

void MusicMan::StopAll() {
    for (std::shared_ptr<Emitter>& t : m_tracks) {
        if (t) t->Stop();
        // Stopped at once, with no fade.
        t.reset();
    }
}

void MusicMan::Shutdown() {
    StopAll();
    // Cleared pointers make later PlayTrack calls return early.
    m_audio = nullptr;
    m_processes = nullptr;
}

}  // namespace Audio
