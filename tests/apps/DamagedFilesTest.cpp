// The real game over damaged copies of its data, one damage a row: the
// graphics, menu, input, sound and settings files a player might break. Each
// row checks that the refusal is told in one line on standard error naming the
// file and the line or key, that the same line is in the game's log under the
// state folder, what the game does instead, and the exit code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "support/Capability.h"

namespace fs = std::filesystem;
using TestApps::Child;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Text no reader of the game understands, with bytes that are not text.
const std::string kJunk = std::string("this is not what the game wrote\n") + "\x01\x7f\xfe garbage \xff\n" + "more junk\n";

// Replaces the first "key = value" line of a section-less search by key.
void SetKey(const std::string& path, const std::string& key, const std::string& value) {
    std::string text = ReadAll(path);
    const std::regex line("(^|\n)" + key + " *=[^\n#]*");
    ASSERT_TRUE(std::regex_search(text, line)) << key << " in " << path;
    text = std::regex_replace(text, line, "$1" + key + " = " + value, std::regex_constants::format_first_only);
    WriteAll(path, text);
}

uint32_t Le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// The offset of a WAV file's "data" chunk header.
size_t DataChunk(const std::string& wav) {
    size_t pos = 12;
    while (pos + 8 <= wav.size()) {
        if (wav.compare(pos, 4, "data") == 0) return pos;
        const uint32_t n = Le32(wav, pos + 4);
        pos += 8 + n + (n & 1u);
    }
    return std::string::npos;
}

struct Row {
    const char* name;
    const char* file;  // the damaged file, relative to the data folder ("" for none)
    std::function<void(const std::string& data)> damage;
    // What the player is told: a pattern for the one line that names the file.
    const char* message;
    int exitCode;
    // Text that shows what the game did (it went on: its backdrop match; it
    // stopped: no window); empty for none.
    const char* after = "";
    bool windowOpens = true;
    bool sim = false;  // the reader runs in mirav-sim (arguments below)
    std::vector<std::string> simArgs = {};
    std::map<std::string, std::string> env = {};  // more for the game ("" unsets)
};

struct RowRun {
    std::string dir, data, state;
    std::unique_ptr<Child> child;
};

std::vector<Row> Rows() {
    const int port = 20000 + static_cast<int>(getpid() % 20000);
    return {
        {"junk asset list", "Config/Graphics/gfxGameAssets.ini",
         [](const std::string& d) { WriteAll(d + "/Config/Graphics/gfxGameAssets.ini", kJunk); },
         R"(^error: Config/Graphics/gfxGameAssets\.ini: no MATERIALS_START marker; this and the later sections are not read$)",
         0, "mirav: menu backdrop match started"},
        {"missing asset list", "Config/Graphics/gfxGameAssets.ini",
         [](const std::string& d) { fs::remove(d + "/Config/Graphics/gfxGameAssets.ini"); },
         R"(^error: Config/Graphics/gfxGameAssets\.ini cannot be read \(No such file or directory\) in the data folder .*; the game cannot start without it$)",
         1, "", false},
        {"missing main menu", "Config/menus/mainmenu.ini",
         [](const std::string& d) { fs::remove(d + "/Config/menus/mainmenu.ini"); },
         R"(^error: Config/menus/mainmenu\.ini cannot be read \(No such file or directory\).*the game cannot start without it$)",
         1, "", false},
        {"junk main menu", "Config/menus/mainmenu.ini",
         [](const std::string& d) { WriteAll(d + "/Config/menus/mainmenu.ini", kJunk); },
         R"(^warning: Config/menus/mainmenu\.ini line 1: "this is not what the game wrote" is neither a \[section\] nor a key = value line \(and 2 more like it\); the screen shows no buttons$)",
         0, "mirav: menu backdrop match started"},
        {"junk effect", "Effects/Mesh.fx", [](const std::string& d) { WriteAll(d + "/Effects/Mesh.fx", kJunk); },
         R"(^error: D3D9Core::CreateEffect: Effects/Mesh\.fx: line 1: .*; effect [0-9]+ is left out and what uses it is drawn with the effect already in use$)",
         0, "mirav: menu backdrop match started"},
        {"junk texture", "Textures/Block.png", [](const std::string& d) { WriteAll(d + "/Textures/Block.png", kJunk); },
         R"(^warning: D3D9Core::CreateTexture: Textures/Block\.png: .+; texture [0-9]+ is left out and what uses it is drawn without a texture$)",
         0, "mirav: menu backdrop match started"},
        {"junk model", "Models/AngelCharacter.x",
         [](const std::string& d) { WriteAll(d + "/Models/AngelCharacter.x", kJunk); },
         R"(^warning: D3D9Core::CreateMeshSkinned: .*Models/AngelCharacter\.x: .+; the model is left out and what uses it is not drawn$)",
         0, "mirav: menu backdrop match started"},
        {"unknown particle system type", "Config/Graphics/ParticleSystems.ini",
         [](const std::string& d) {
             std::string text = ReadAll(d + "/Config/Graphics/ParticleSystems.ini");
             const std::string was = "JumpDust 1 SYSTEM CircleSystem";
             ASSERT_NE(text.find(was), std::string::npos);
             text.replace(text.find(was), was.size(), "JumpDust 1 SYSTEM SquareSystem");
             WriteAll(d + "/Config/Graphics/ParticleSystems.ini", text);
         },
         R"(^warning: particle file Config/Graphics/ParticleSystems\.ini:[0-9]+: unknown system type 'SquareSystem' of 'JumpDust'; read as a point system$)",
         0, "mirav: menu backdrop match started"},
        {"particle effects without End", "Config/Graphics/ParticleEffects.ini",
         [](const std::string& d) {
             std::string text = ReadAll(d + "/Config/Graphics/ParticleEffects.ini");
             ASSERT_NE(text.rfind("\nEnd"), std::string::npos);
             WriteAll(d + "/Config/Graphics/ParticleEffects.ini", text.substr(0, text.rfind("\nEnd") + 1));
         },
         R"(^warning: particle file Config/Graphics/ParticleEffects\.ini:[0-9]+: no "End": the unfinished effect '[A-Za-z]+' \(tag [0-9]+, line [0-9]+\) is dropped$)",
         0, "mirav: menu backdrop match started"},
        {"junk key bindings", "Config/Input.ini", [](const std::string& d) { WriteAll(d + "/Config/Input.ini", kJunk); },
         R"(^warning: Config/Input\.ini line 1: "this is not what the game wrote" is neither a \[section\] nor a key = value line \(and 2 more like it\); no keys or buttons are bound$)",
         0, "mirav: menu backdrop match started"},
        {"malformed unsigned setting", "Config/Config.ini",
         [](const std::string& d) { SetKey(d + "/Config/Config.ini", "fsaa_samples", "four"); },
         R"(^warning: Config/Config\.ini: \[Engine\] fsaa_samples = four is not a whole number of 0 or more; using 0$)", 0,
         "mirav: menu backdrop match started"},
        {"negative height", "Config/Config.ini",
         [](const std::string& d) { SetKey(d + "/Config/Config.ini", "height", "-768"); },
         R"(^warning: Config/Config\.ini: \[Engine\] height = -768 is .+; (using|the window is) [0-9]+.*$)", 0,
         "mirav: menu backdrop match started"},
        {"port not a number", "Config/Networking.ini",
         [](const std::string& d) { SetKey(d + "/Config/Networking.ini", "Port", "abc"); },
         R"(^warning: Config/Networking\.ini: \[NETWORK\] Port = abc is not a whole number of 0 or more; using 8003$)", 0,
         "host: done", true, true,
         {"--host", "--port", std::to_string(port), "--bind", "127.0.0.1", "--announce", "127.0.0.1", "--level", "0",
          "--teamsize", "1", "--minutes", "0.02", "--matches", "1"}},
        {"truncated WAV", "Sounds/JumpSelf1.wav",
         [](const std::string& d) {
             const std::string wav = ReadAll(d + "/Sounds/JumpSelf1.wav");
             WriteAll(d + "/Sounds/JumpSelf1.wav", wav.substr(0, DataChunk(wav) + 8 + 1000));
         },
         R"(^warning: audio: sound file Sounds/JumpSelf1\.wav is cut short: its data chunk claims [0-9]+ bytes but only 1000 follow; the 1000 bytes of samples there are played$)",
         0, "mirav: menu backdrop match started"},
        {"WAV data size huge", "Sounds/JumpSelf1.wav",
         [](const std::string& d) {
             std::string wav = ReadAll(d + "/Sounds/JumpSelf1.wav");
             const size_t at = DataChunk(wav);
             wav.replace(at + 4, 4, "\xf0\xff\xff\x7f", 4);
             WriteAll(d + "/Sounds/JumpSelf1.wav", wav);
         },
         R"(^warning: audio: sound file Sounds/JumpSelf1\.wav is cut short: its data chunk claims 2147483632 bytes but only [0-9]+ follow; the [0-9]+ bytes of samples there are played$)",
         0, "mirav: menu backdrop match started"},
        {"truncated Ogg", "Music/MenuMusic.ogg",
         [](const std::string& d) {
             const std::string ogg = ReadAll(d + "/Music/MenuMusic.ogg");
             WriteAll(d + "/Music/MenuMusic.ogg", ogg.substr(0, ogg.size() * 2 / 3));
         },
         R"(^warning: audio: sound file Music/MenuMusic\.ogg is damaged: page [0-9]+ lacks [0-9]+ of its bytes \(cut short\); the part that is there is played$)",
         0, "mirav: menu backdrop match started"},
        {"junk sound effects", "Config/Audio/AudioEffects.ini",
         [](const std::string& d) { WriteAll(d + "/Config/Audio/AudioEffects.ini", kJunk); },
         R"(^warning: audio: Config/Audio/AudioEffects\.ini line 1: "this is not what the game wrote" is neither a \[section\] nor a key = value line \(and 2 more like it\); no sound effect is played$)",
         0, "mirav: menu backdrop match started"},
        {"junk sound resources", "Config/Audio/AudioResources.ini",
         [](const std::string& d) { WriteAll(d + "/Config/Audio/AudioResources.ini", kJunk); },
         R"(^warning: audio: Config/Audio/AudioResources\.ini line 1: .*; those lines are left out, and sounds the rest does not define are not played$)",
         0, "mirav: menu backdrop match started"},
        {"text effects without End", "Config/Text/effects.txt",
         [](const std::string& d) {
             const std::string text = ReadAll(d + "/Config/Text/effects.txt");
             WriteAll(d + "/Config/Text/effects.txt", text + "\nLateEffect\nBegin\nWobble 3\n");
         },
         R"(^warning: Config/Text/effects\.txt: "Wobble" is no word of a text effect \(and 1 more\); skipped; text effect "LateEffect" has no End before the file ends; it is dropped$)",
         0, "mirav: menu backdrop match started"},
        // The head-up display is read when a match is played.
        {"junk line in the HUD", "Config/hud.ini",
         [](const std::string& d) { WriteAll(d + "/Config/hud.ini", ReadAll(d + "/Config/hud.ini") + "junk line\n"); },
         R"(^warning: Config/hud\.ini line [0-9]+: "junk line" is neither a \[section\] nor a key = value line; those lines are left out$)",
         0, "mirav: played match started", true, false, {},
         {{"MIRAV_QUIT_AFTER_FRAMES", ""}, {"MIRAV_MENU_SCRIPT", "TextStart,TextStart,play=1000,quit"}}},
        {"object without a palette", "Objects/tree.ini",
         [](const std::string& d) { SetKey(d + "/Objects/tree.ini", "palette", ""); },
         R"(^error: level object [0-9]+: definition "Objects/tree\.ini" names no palette \(\[CONFIG\] palette\); no object of this code is placed$)",
         0, "summary: matches=1", true, true, {"--level", "0", "--teamsize", "1", "--minutes", "0.02", "--matches", "1"}},
    };
}

// The lines of a text that match a pattern.
std::vector<std::string> Matching(const std::string& text, const std::string& pattern) {
    std::vector<std::string> out;
    std::istringstream in(text);
    const std::regex re(pattern);
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, re)) out.push_back(line);
    return out;
}

std::string Escaped(const std::string& text) { return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

}  // namespace

TEST(DamagedFiles, EveryRefusalIsToldInOneLineAndTheGameDoesWhatItSays) {
    const std::vector<Row> rows = Rows();
#ifdef MIRAV_SIM_BINARY
    const char* const sim = MIRAV_SIM_BINARY;
#else
    const char* const sim = nullptr;
#endif
    if (!sim && std::any_of(rows.begin(), rows.end(), [](const Row& row) { return row.sim; }))
        MIRAV_MISSING_CAPABILITY("mirav-sim is not built");
    // Started a few at a time: each is a whole game on a software renderer.
    constexpr size_t kTogether = 4;
    std::vector<RowRun> runs(rows.size());
    auto start = [&](size_t i) {
        const Row& row = rows[i];
        RowRun& r = runs[i];
        r.dir = TestApps::MakeTempDir();
        r.data = r.dir + "/data";
        r.state = r.dir + "/state";
        fs::copy(TestApps::DataDir(), r.data, fs::copy_options::recursive);
        row.damage(r.data);
        // Small pictures, the lines told being what counts here; but a
        // damaged size in the game's settings is read only without options.
        if (std::string(row.file) != "Config/Config.ini") TestApps::WritePictureSize(r.dir + "/config", 320, 240);
        std::map<std::string, std::string> env = {
            {"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"},        {"XDG_RUNTIME_DIR", r.dir},
            {"XDG_CONFIG_HOME", r.dir + "/config"}, {"XDG_STATE_HOME", r.state}, {"MIRAV_TRACE", "1"},
            {"MIRAV_QUIT_AFTER_FRAMES", "8"}};
        for (const auto& kv : row.env) env[kv.first] = kv.second;
        if (row.sim) {
            // The program's arguments through a shell: the runner passes none.
            std::string script = "exec \"$0\" --data .";
            for (const std::string& a : row.simArgs) script += " '" + a + "'";
            r.child = std::make_unique<Child>(sim, r.data, env, std::vector<std::string>{"/bin/sh", "-c", script});
        } else {
            r.child = std::make_unique<Child>(TestApps::GameBinary(), r.data, env);
        }
    };
    for (size_t first = 0; first < rows.size(); first += kTogether) {
        const size_t last = std::min(rows.size(), first + kTogether);
        for (size_t i = first; i < last; ++i) start(i);
        for (size_t i = first; i < last; ++i) {
            const Row& row = rows[i];
            RowRun& r = runs[i];
            SCOPED_TRACE(row.name);
            ASSERT_TRUE(r.child->Started());
            const int code = r.child->Wait(300);
            const std::string err = r.child->Stderr();
            EXPECT_EQ(code, row.exitCode) << err;

            // One line names the damaged file, and it says what was wrong and
            // what the game does instead.
            const std::vector<std::string> naming = Matching(err, Escaped(row.file));
            EXPECT_EQ(naming.size(), 1u) << err;
            // And it is the only problem told: what follows from the damage
            // (states without their model, a menu without buttons) is not
            // told again. The null sound device of the test is no damage.
            const std::vector<std::string> problems = Matching(err, "^(warning|error): (?!audio: no sound output)");
            EXPECT_EQ(problems.size(), 1u) << err;
            const std::vector<std::string> told = Matching(err, row.message);
            ASSERT_EQ(told.size(), 1u) << "expected a line matching\n  " << row.message << "\n" << err;

            // What the game did.
            if (row.after[0]) {
                EXPECT_NE((err + r.child->Stdout()).find(row.after), std::string::npos) << err;
            }
            if (!row.sim) {
                EXPECT_EQ(err.find("mirav: window open") != std::string::npos, row.windowOpens) << err;
            }

            // The same line is in the game's log, beside the graphics log.
            if (!row.sim) {
                const std::string log = ReadAll(r.state + "/Mirav/mirav.log");
                EXPECT_NE(log.find(told[0] + "\n"), std::string::npos) << "mirav.log:\n" << log;
                EXPECT_TRUE(fs::exists(r.state + "/Mirav/GfxLog.html"));
            }
            r.child.reset();
            fs::remove_all(r.dir);
        }
    }
}

// With no folder to write to, the game still starts and tells the player
// where its problems go.
TEST(DamagedFiles, NoStateFolderLeavesProblemsOnTheTerminal) {
    const std::string dir = TestApps::MakeTempDir();
    const std::string data = dir + "/data";
    fs::copy(TestApps::DataDir(), data, fs::copy_options::recursive);
    WriteAll(data + "/Config/Input.ini", kJunk);
    // A file where the folders would have to be.
    WriteAll(dir + "/blocked", "");
    Child game(TestApps::GameBinary(), data,
               {{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"}, {"XDG_RUNTIME_DIR", dir},
                {"XDG_CONFIG_HOME", dir + "/config"}, {"XDG_STATE_HOME", dir + "/blocked"},
                {"XDG_CACHE_HOME", dir + "/blocked"}, {"MIRAV_QUIT_AFTER_FRAMES", "3"}});
    EXPECT_EQ(game.Wait(120), 0) << game.Stderr();
    const std::string err = game.Stderr();
    EXPECT_NE(err.find("mirav: no state or cache folder can be made"), std::string::npos) << err;
    EXPECT_EQ(Matching(err, "^warning: Config/Input\\.ini line 1: .*no keys or buttons are bound$").size(), 1u) << err;
    fs::remove_all(dir);
}
