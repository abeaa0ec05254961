// Feeds arbitrary text as the sound definitions, Config/Audio/AudioResources.ini
// and Config/Audio/AudioEffects.ini, to the readers the sound system uses
// (no device, no sound data loaded): no crash, no hang; each resource has a
// known type, each effect a finite gain of at least 0 and a known priority.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Quiet.h"
#include "TempFiles.h"
#include "audio/AudioMan.h"
#include "audio/AudioResourceCache.h"
#include "ini/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::Quiet();
    const std::string path = Fuzz::WriteFile("Audio.ini", data, size);
    const Utility::IniFile file(path);

    Audio::AudioResourceCache resources;
    resources.SetConfigFile(path);
    Audio::AudioMan sound(Fuzz::Folder() + "/Config.ini");
    const size_t classes = sound.GetClassTable().size();
    size_t asked = 0;
    // The resources file is read again for each name, as the game does: a
    // few names are enough.
    for (const std::string& name : file.GetSectionNames()) {
        if (++asked > 12) break;
        const Audio::ResourceInfo& r = resources.GetResourceInfo(name);
        if (r.type != Audio::ResourceInfo::kNone && r.type != Audio::ResourceInfo::kWav &&
            r.type != Audio::ResourceInfo::kOgg)
            std::abort();
        if (&resources.GetResourceInfo(name) != &r) std::abort();  // read once, then kept
        const Audio::EffectInfo& e = sound.LoadEffect(name, file);
        if (!std::isfinite(e.gain) || e.gain < 0.0f || e.priorityClass < 0) std::abort();
        // An unknown type name joins the table as the most important class.
        if (sound.GetClassTable().size() > classes + asked) std::abort();
    }
    return 0;
}
