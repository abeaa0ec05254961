#include "gamelogic/UserConfig.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "ini/IniFile.h"
#include "utility/StringUtil.h"

namespace GameLogicView {

namespace {

const Utility::Section kSection("UserConfig");

// Reads a size key as written: the setting (kept, first found first) and
// the field, when the text is a whole number in the given limits' range.
void ReadSize(const Utility::IniFile& file, const Utility::Section& section, const char* key, int lo, int hi,
              int& field, std::vector<UserConfig::SizeSetting>& settings) {
    const Utility::Key k(key);
    if (!file.HasKey(k, section)) return;
    UserConfig::SizeSetting s;
    s.file = file.GetFileName();
    s.section = section.name;
    s.key = key;
    s.text = file.GetValue(k, section);
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(s.text.c_str(), &end, 10);
    if (!s.text.empty() && end && *end == '\0' && errno == 0) s.number = n;
    // Read again: the file's new value replaces its old one. The file read
    // last (the player's own) comes first.
    settings.erase(std::remove_if(settings.begin(), settings.end(),
                                  [&s](const UserConfig::SizeSetting& o) { return o.file == s.file; }),
                   settings.end());
    settings.insert(settings.begin(), s);
    // A negative size keeps the field as it was, a large or small one is held
    // to the limits.
    if (s.number && *s.number >= 0) field = static_cast<int>(std::clamp<long long>(*s.number, lo, hi));
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

UserConfig::UserConfig(const std::string& fileName) {
    LoadDefaults();
    Load(fileName);
}

void UserConfig::LoadDefaults(const std::string& engineConfigFile) {
    const Utility::IniFile engine(engineConfigFile);
    const Utility::Section section("Engine");
    width = 1024;
    height = 768;
    widthSettings.clear();
    heightSettings.clear();
    ReadSize(engine, section, "width", kMinWidth, kMaxWidth, width, widthSettings);
    ReadSize(engine, section, "height", kMinHeight, kMaxHeight, height, heightSettings);
    antialiasing = static_cast<int>(
        engine.GetClamped<unsigned int>(Utility::Key("fsaa_samples"), section, 0u, 0u, kMaxAntialiasing));
    lowdetail = false;
    skiptutorial = false;
    inverty = false;
}

std::string UserConfig::ApplicationDataFolder() {
    // XDG says a relative XDG_CONFIG_HOME is to be ignored.
    const std::string xdg = Env("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg[0] == '/') return xdg;
    const std::string home = Env("HOME");
    if (!home.empty()) return (std::filesystem::path(home) / ".config").string();
    return ".";
}

void UserConfig::Load(const std::string& fileName) {
    folder = (std::filesystem::path(ApplicationDataFolder()) / "Mirav").string();
    filePath = (std::filesystem::path(folder) / fileName).string();

    const Utility::IniFile file(filePath);
    if (!file.IsLoaded()) return;
    ReadSize(file, kSection, "width", kMinWidth, kMaxWidth, width, widthSettings);
    ReadSize(file, kSection, "height", kMinHeight, kMaxHeight, height, heightSettings);
    antialiasing = static_cast<int>(file.GetClamped<unsigned int>(
        Utility::Key("antialiasing"), kSection, static_cast<unsigned>(antialiasing), 0u, kMaxAntialiasing));
    file.GetValue(Utility::Key("lowdetail"), kSection, lowdetail);
    file.GetValue(Utility::Key("skiptutorial"), kSection, skiptutorial);
    file.GetValue(Utility::Key("inverty"), kSection, inverty);
}

bool UserConfig::Save() {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    Utility::IniFile file(filePath);
    file.Set(Utility::Key("width"), Utility::ToString(width), kSection);
    file.Set(Utility::Key("height"), Utility::ToString(height), kSection);
    file.Set(Utility::Key("antialiasing"), Utility::ToString(antialiasing), kSection);
    file.Set(Utility::Key("lowdetail"), Utility::ToString(lowdetail), kSection);
    file.Set(Utility::Key("skiptutorial"), Utility::ToString(skiptutorial), kSection);
    file.Set(Utility::Key("inverty"), Utility::ToString(inverty), kSection);
    return file.Save();
}

}  // namespace GameLogicView
