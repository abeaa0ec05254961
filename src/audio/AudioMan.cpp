/*
 * Runs the game's sound through OpenAL. Init or InitWithDevice opens a context and reads
 * [AudioSettings] from the config file: the resource list, source count, effects file, on/off
 * switch, doppler and master gain. Effect definitions are read lazily from the effects file into a
 * name-keyed table, or all at once by PreloadResources. CreateEmitter turns a name into an emitter
 * bound to a cached buffer and registers it with the source pool. Update refills streams and
 * reclaims finished sources. Suspend and Resume drop and rebuild the pool. ShutDown releases pool,
 * cache, console hooks, context and device in that order.
 */
#include "audio/AudioMan.h"

#include <AL/alext.h>

#include <cmath>
#include <ostream>

#include "audio/AudioBuffer.h"
#include "audio/Emitter.h"
#include "audio/Space.h"
#include "audio/VorbisLibrary.h"
#include "ini/IniFile.h"
#include "utility/Console.h"
#include "utility/Diagnostics.h"

namespace Audio {
namespace {

const Utility::Section kSettings("AudioSettings");
// Source count for Resume when MaxSources is missing or 0; 256 is the cap for both ReadSettings
// and Resume.
constexpr unsigned kDefaultResumeSources = 32;
constexpr unsigned kMostSources = 256;

void Silent(const std::string& why) { Utility::ReportWarning("audio: " + why + "; the game runs silently"); }

}  // namespace

AudioMan::AudioMan(std::string configFile) : m_configFile(std::move(configFile)) {
    // Priority class per effect "type"; a type missing here is added as 0 at load time.
    m_classes = {{"music", 0}, {"cue", 1}, {"ui", 2}, {"high_event", 3}, {"event", 4}, {"ambiance", 5}};
}

AudioMan::~AudioMan() { ShutDown(); }

bool AudioMan::Init() {
    const ALCchar* name = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
    const std::string deviceName = name ? name : "";
    ALCdevice* device = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
    // If the named default device fails to open, the unnamed default is tried once.
    if (!device && !deviceName.empty()) device = alcOpenDevice(nullptr);
    if (!device) {
        Silent("no sound device could be opened");
        return false;
    }
    const ALCchar* opened = alcGetString(device, ALC_DEVICE_SPECIFIER);
    const std::string openedName = opened ? opened : deviceName;
    Utility::Console::Out() << "Audio device found: " << openedName << "\n";
    const bool ok = InitWithDevice(device, nullptr);
    // OpenAL Soft's null back end (chosen, or in place of a missing sound
    // card) lists itself as its only device.
    const ALCchar* all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT")
                             ? alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER) : nullptr;
    // Audio stays "enabled" on the null device; only a warning is given.
    if (ok && m_enabled && all && std::string(all) == "No Output") Silent("no sound output (OpenAL's null device)");
    return ok;
}

bool AudioMan::InitWithDevice(ALCdevice* device, const ALCint* contextAttributes) {
    // Releases any previous context and device first, so calling Init twice does not leak. The
    // device passed in is owned from here on, even on failure.
    ShutDown();
    m_device = device;
    if (!m_device) {
        Silent("no sound device");
        return false;
    }
    m_context = alcCreateContext(m_device, contextAttributes);
    if (!m_context) {
        Silent("the sound device refused a context");
        return false;
    }
    alcMakeContextCurrent(m_context);
    LoadVorbisLibrary();
    return ReadSettings();
}

// Each required key that is missing returns false with one warning, leaving m_enabled false.
// Example: MaxSources 500 makes 256 sources, and 0 makes 1. The pool is created before Effects is
// checked.
bool AudioMan::ReadSettings() {
    const Utility::IniFile config(m_configFile);
    std::string resources, effects;
    if (!config.GetTrimmedString(Utility::Key("Resources"), kSettings, resources) || resources.empty()) {
        Silent("[AudioSettings] Resources is missing from " + m_configFile);
        return false;
    }
    m_cache.SetConfigFile(resources);
    unsigned sources = 0;
    if (!config.GetValue(Utility::Key("MaxSources"), kSettings, sources)) {
        Silent("[AudioSettings] MaxSources is missing from " + m_configFile);
        return false;
    }
    sources = config.GetClamped<unsigned>(Utility::Key("MaxSources"), kSettings, sources, 1, kMostSources);
    m_pool.Create(sources);
    if (!config.GetTrimmedString(Utility::Key("Effects"), kSettings, effects) || effects.empty()) {
        Silent("[AudioSettings] Effects is missing from " + m_configFile);
        return false;
    }
    m_effectsFile = effects;
    // Console hooks are registered once per manager, keyed on this, and removed in ShutDown.
    if (!m_registered) {
        Utility::Console::RegisterVariable<std::string>("audio_effects_config", &m_effectsFile, this);
        Utility::RegisterConsoleFunction("audio_reload_effects", [this] { ReloadEffects(); }, this);
        m_registered = true;
    }
    bool disable = false;
    if (config.GetValue(Utility::Key("DisableAudio"), kSettings, disable)) {
        m_enabled = !disable;
        if (disable) Silent("DisableAudio is 1 in " + m_configFile);
    } else {
        m_enabled = false;
        Silent("[AudioSettings] DisableAudio is missing from " + m_configFile);
    }
    // m_allowed remembers the settings' verdict so Resume can tell "suspended" from "switched
    // off".
    m_allowed = m_enabled;
    float doppler = 0.0f;
    // An invalid or missing DopplerFactor leaves OpenAL's current factor in place.
    if (config.GetValue(Utility::Key("DopplerFactor"), kSettings, doppler) && std::isfinite(doppler) && doppler >= 0.0f)
        alDopplerFactor(doppler);
    // The whole mix, scaled at the listener: the headroom that keeps a loud
    // moment (several full sounds at once) from clipping, with every
    // sound's loudness against the others kept.
    m_masterGain = config.GetClamped<float>(Utility::Key("MasterGain"), kSettings, 1.0f, 0.0f, 1.0f);
    // MasterGain falls back to 1 when missing and is clamped to 0..1.
    if (!std::isfinite(m_masterGain)) m_masterGain = 1.0f;
    alListenerf(AL_GAIN, m_masterGain);
    return true;
}

// A name with no section still gets a table entry, with an empty resource, so CreateEmitter
// returns empty for it without reading the file again.
const EffectInfo& AudioMan::GetEffect(const std::string& name) {
    auto found = m_effects.find(name);
    if (found != m_effects.end()) return found->second;
    const Utility::IniFile effects(m_effectsFile);
    return LoadEffect(name, effects);
}

// Redefines the entry if it exists. The returned reference points into m_effects and stays valid
// until ReloadEffects clears the table.
const EffectInfo& AudioMan::LoadEffect(const std::string& name, const Utility::IniFile& effects) {
    EffectInfo info;
    const Utility::Section section(name);
    std::string resource, type;
    bool loop = false, positional = false;
    const bool haveResource = effects.GetTrimmedString(Utility::Key("resource"), section, resource);
    const bool haveLoop = effects.GetValue(Utility::Key("loop"), section, loop);
    const bool havePositional = effects.GetValue(Utility::Key("positional"), section, positional);
    const bool haveType = effects.GetTrimmedString(Utility::Key("type"), section, type);
    if (haveResource) info.resource = resource;
    // An incomplete definition keeps what it has; without "type" it counts
    // as the most important class, like an unknown type name.
    info.loop = haveLoop && loop;
    info.positional = havePositional && positional;
    // The class is looked up only when all four keys are present; otherwise priorityClass keeps 0.
    if (haveResource && haveLoop && havePositional && haveType) {
        auto cls = m_classes.find(type);
        if (cls == m_classes.end()) cls = m_classes.emplace(type, 0).first;
        info.priorityClass = cls->second;
    }
    info.gain = effects.GetValueOr(Utility::Key("gain"), section, 1.0f);
    // A negative or non-finite gain becomes 1; a reference distance of 0 or less becomes 1.
    if (!std::isfinite(info.gain) || info.gain < 0.0f) info.gain = 1.0f;
    info.preload = effects.GetValueOr(Utility::Key("preload"), section, false);
    info.referenceDistance = effects.GetValueOr(Utility::Key("reference_distance"), section, 1.0f);
    if (!std::isfinite(info.referenceDistance) || info.referenceDistance <= 0.0f) info.referenceDistance = 1.0f;
    m_effects[name] = info;
    return m_effects[name];
}

void AudioMan::PreloadResources(const std::function<void(float)>& progress) {
    const Utility::IniFile effects(m_effectsFile);
    if (!m_effectsFile.empty()) {
        const std::string unread = effects.IsLoaded() ? effects.DescribeUnreadLines() : std::string();
        if (!effects.IsLoaded())
            Utility::ReportWarning("audio: " + m_effectsFile + ": cannot be read; no sound effect is played");
        else if (!unread.empty())
            Utility::ReportWarning("audio: " + m_effectsFile + " " + unread +
                                   (effects.GetSectionNames().empty() ? "; no sound effect is played"
                                                                      : "; those lines are left out"));
    }
    // Nameless sections are skipped.
    for (const std::string& name : effects.GetSectionNames())
        if (!name.empty()) LoadEffect(name, effects);
    const size_t n = m_effects.size();
    size_t i = 0;
    for (const auto& entry : m_effects) {
        // Progress is reported before each entry. With 4 effects it reports 0, 0.25, 0.5, 0.75 and
        // then 1. With none the loop never divides and only 1 is reported.
        if (progress) progress(static_cast<float>(i) / static_cast<float>(n));
        // The returned buffer pointer is not kept here.
        if (entry.second.preload) m_cache.GetBuffer(entry.second.resource);
        ++i;
    }
    if (progress) progress(1.0f);
}

std::shared_ptr<Emitter> AudioMan::CreateEmitter(const std::string& effect) {
    if (!m_enabled) return nullptr;
    const EffectInfo& e = GetEffect(effect);
    if (e.resource.empty()) return nullptr;
    const std::shared_ptr<IBuffer> buffer = m_cache.GetBuffer(e.resource);
    if (!buffer) return nullptr;
    auto emitter = std::make_shared<Emitter>(&m_pool);
    // Attach fails when no source can be had, and the emitter is dropped.
    if (!emitter->Attach(buffer.get(), e.priorityClass, e.positional, e.loop)) return nullptr;
    emitter->SetGain(e.gain);
    if (e.positional) emitter->SetReferenceDistance(e.referenceDistance);
    // The pool's reference keeps a fire-and-forget emitter alive after the caller drops it.
    m_pool.AddActive(emitter);
    return emitter;
}

bool AudioMan::PlaySound(const std::string& effect) {
    const std::shared_ptr<Emitter> e = CreateEmitter(effect);
    if (!e) return false;
    e->Play();
    return e->GetState() == AL_PLAYING;
}

bool AudioMan::PlaySoundAt(const std::string& effect, float x, float y, float z) {
    const std::shared_ptr<Emitter> e = CreateEmitter(effect);
    if (!e) return false;
    e->SetPosition(x, y, z);
    e->Play();
    return e->GetState() == AL_PLAYING;
}

void AudioMan::ReloadEffects() {
    m_effects.clear();
    // Unused cached sound data is released too, so changed resources are read anew.
    m_cache.ReleaseUnused();
}

void AudioMan::Suspend() {
    // m_allowed is left as is so Resume can turn audio back on.
    m_enabled = false;
    m_pool.Destroy();
}

void AudioMan::Resume() {
    // Audio that was never on (no device, or switched off in the settings)
    // stays off.
    if (!m_allowed || !m_context) return;
    // MaxSources is read from the config once and kept for later resumes. A 0 becomes 32, and
    // anything above 256 becomes 256.
    if (m_resumeSources == 0) {
        m_resumeSources = Utility::ReadIniOrDefault<unsigned int>(Utility::Key("MaxSources"), kSettings, m_configFile,
                                                                  kDefaultResumeSources);
        if (m_resumeSources == 0) m_resumeSources = kDefaultResumeSources;
        if (m_resumeSources > kMostSources) m_resumeSources = kMostSources;
    }
    m_pool.Destroy();
    m_pool.Create(m_resumeSources);
    m_enabled = true;
}

// The pool goes before the cache so sources let go of buffers before those are deleted. The
// context is made non-current before it is destroyed, and the device is closed last.
void AudioMan::ShutDown() {
    m_pool.Destroy();
    m_cache.UnloadAll();
    UnloadVorbisLibrary();
    if (m_registered) {
        Utility::Console::Unregister(this);
        m_registered = false;
    }
    m_enabled = false;
    // After shutdown, Resume does nothing until a new Init.
    m_allowed = false;
    if (m_context) {
        if (alcGetCurrentContext() == m_context) alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
        m_context = nullptr;
    }
    if (m_device) {
        alcCloseDevice(m_device);
        m_device = nullptr;
    }
}

void AudioMan::Update() {
    // Streams are refilled before stopped sources are reclaimed.
    m_pool.UpdateStreams();
    m_pool.ReclaimStopped();
}

void UpdateListener(const ListenerPose& pose) {
    float eye[3], at[3], up[3], vel[3];
    ToOpenAL(pose.eye, eye);
    float dir[3] = {pose.lookAt[0] - pose.eye[0], pose.lookAt[1] - pose.eye[1], pose.lookAt[2] - pose.eye[2]};
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // A zero-length or non-finite view direction falls back to (0,0,1).
    if (!(len > 0.0f) || !std::isfinite(len)) {
        dir[0] = dir[1] = 0.0f;
        dir[2] = 1.0f;
    } else {
        for (float& c : dir) c /= len;
    }
    ToOpenAL(dir, at);
    ToOpenAL(pose.up, up);
    float v[3] = {0.0f, 0.0f, 0.0f};
    // Velocity in units per second. Example: a displacement of (2,0,0) over 50 ms gives 40 units/s
    // on x. An elapsedMs of 0 gives zero velocity.
    if (pose.elapsedMs > 0)
        for (int i = 0; i < 3; ++i) v[i] = pose.displacement[i] * 1000.0f / static_cast<float>(pose.elapsedMs);
    ToOpenAL(v, vel);
    // OpenAL takes orientation as the "at" vector followed by the "up" vector.
    const float orientation[6] = {at[0], at[1], at[2], up[0], up[1], up[2]};
    alListenerfv(AL_POSITION, eye);
    alListenerfv(AL_VELOCITY, vel);
    alListenerfv(AL_ORIENTATION, orientation);
}

}  // namespace Audio
