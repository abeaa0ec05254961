// The window size at start-up: the player's UserConfig.ini and the game's
// Config.ini, read from real files, fitted to the modes a display lists. A
// size the display cannot show is refused with one line that names the file
// and the key, and the nearest mode it offers is used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gameviews/DisplayFit.h"
#include "support/TempPath.h"

using namespace GameLogicView;

namespace {

// The modes a display lists, widest first; 1920 x 1080 is the largest, which the refusal lines
// below quote as "1920 at most" and "1080 at most".
const std::vector<DisplaySize> kLaptop = {{1920, 1080}, {1600, 900}, {1280, 1024}, {1280, 720}, {1024, 768},
                                          {800, 600}};

// One row of the table: the texts of both files, the display's modes, windowed or full screen, the
// size expected and the refusal lines expected.
struct Case {
    const char* name;
    const char* engine;  // [Engine] of Config.ini
    // Null removes the file, so only Config.ini decides.
    const char* user;    // [UserConfig] of UserConfig.ini; nullptr: no file
    // Empty means the display lists no modes, where height is held to kUnknownDisplayMaxHeight
    // instead.
    std::vector<DisplaySize> modes;
    // False means full screen, where the width and height must be a listed pair: 1200 x 700
    // becomes 1280 x 720 with one refusal naming both keys.
    bool windowed;
    int width, height;
    // Each refusal line must hold all its words; no other line may come.
    std::vector<std::vector<std::string>> lines;
};

// XDG_CONFIG_HOME points at a temporary folder for each test, so UserConfig.ini is written and
// read there and never in the player's own folder.
class DisplayFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = TestSupport::TempPath("displayfit");
        std::filesystem::create_directories(m_dir + "/xdg/Mirav");
        // m_hadOld tells an unset variable from one set to an empty text, so TearDown can put back
        // either.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) m_old = old, m_hadOld = true;
        setenv("XDG_CONFIG_HOME", (m_dir + "/xdg").c_str(), 1);
    }
    void TearDown() override {
        // Restores or unsets the variable, so later tests in the process see the environment as it
        // was.
        if (m_hadOld)
            setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_dir);
    }
    // Writes both files anew for each case and loads defaults first, then the player's file, so
    // the player's values win: 1600 x 900 over 1024 x 768.
    UserConfig Options(const Case& c) {
        std::ofstream(m_dir + "/Config.ini") << "[Engine]\n" << c.engine;
        // Removed before each case, so a case without a user file cannot read the one left by the
        // case before.
        std::filesystem::remove(m_dir + "/xdg/Mirav/UserConfig.ini");
        if (c.user) std::ofstream(m_dir + "/xdg/Mirav/UserConfig.ini") << "[UserConfig]\n" << c.user;
        UserConfig options("UserConfig.ini");
        options.LoadDefaults(m_dir + "/Config.ini");
        options.Load("UserConfig.ini");
        return options;
    }
    std::string m_dir, m_old;
    bool m_hadOld = false;
};

}  // namespace

TEST_F(DisplayFitTest, SizesTheDisplayCannotShowAreRefusedByFileAndKey) {
    const std::string user = "UserConfig.ini: [UserConfig] ";
    const std::string engine = "Config.ini: [Engine] ";
    // Height 99999 with width 1280 shows the rule: 1280 x 1024 and 1280 x 720 keep the width, and
    // 1024 is nearer, so 1280 x 1024.
    const Case cases[] = {
        {"the shipped sizes fit", "width = 1024\nheight = 768\n", nullptr, kLaptop, true, 1024, 768, {}},
        {"a window smaller than any mode is fine", "width = 1024\nheight = 768\n", "width = 700\nheight = 500\n",
         kLaptop, true, 700, 500, {}},
        {"the player's size over the game's", "width = 1024\nheight = 768\n", "width = 1600\nheight = 900\n",
         kLaptop, true, 1600, 900, {}},
        {"height 99999: the nearest mode that keeps the width", "width = 1024\nheight = 768\n",
         "width = 1280\nheight = 99999\n", kLaptop, true, 1280, 1024,
         {{user + "height = 99999", "more than the display offers (1080 at most)", "the window is 1280 x 1024",
           "nearest mode"}}},
        {"width -5 is no size: the game's width stands", "width = 1024\nheight = 768\n", "width = -5\n", kLaptop,
         true, 1024, 768, {{user + "width = -5", "no window size", "1024 x 768"}}},
        {"both at once, one line each", "width = 1024\nheight = 768\n", "width = -5\nheight = 99999\n", kLaptop,
         true, 1024, 768, {{user + "width = -5", "no window size"}, {user + "height = 99999", "1080 at most"}}},
        {"text is no size", "width = 1024\nheight = 768\n", "width = wide\n", kLaptop, true, 1024, 768,
         {{user + "width = wide", "no window size"}}},
        {"too small for the game", "width = 1024\nheight = 768\n", "width = 100\nheight = 100\n", kLaptop, true, 800,
         600, {{user + "width = 100", "320 at least", "800 x 600"}, {user + "height = 100", "240 at least"}}},
        {"the game's own width 99999999", "width = 99999999\nheight = 768\n", nullptr, kLaptop, true, 1920, 1080,
         {{engine + "width = 99999999", "1920 at most", "the window is 1920 x 1080"}}},
        {"a good player's width hides the game's bad one", "width = 99999999\nheight = 768\n", "width = 800\n",
         kLaptop, true, 800, 768, {}},
        {"full screen: a listed mode fits", "width = 1280\nheight = 720\n", nullptr, kLaptop, false, 1280, 720, {}},
        {"full screen: an unlisted pair is refused as one", "width = 1024\nheight = 768\n",
         "width = 1200\nheight = 700\n", kLaptop, false, 1280, 720,
         {{user + "width = 1200, height = 700", "no full-screen mode", "full screen in 1280 x 720"}}},
        {"no modes listed: the window is held to a large desktop", "width = 1024\nheight = 768\n",
         "height = 99999\n", {}, true, 1024, kUnknownDisplayMaxHeight,
         {{user + "height = 99999", "2160 at most", "lists no modes"}}},
        {"no modes listed: a usual size is taken as it is", "width = 1024\nheight = 768\n",
         "width = 1920\nheight = 1200\n", {}, false, 1920, 1200, {}},
    };
    for (const Case& c : cases) {
        const UserConfig options = Options(c);
        const DisplayFit fit = FitWindowSize(options, c.modes, c.windowed);
        EXPECT_EQ(fit.width, c.width) << c.name;
        EXPECT_EQ(fit.height, c.height) << c.name;
        // Counted before indexing, so a missing refusal fails here instead of reading past the
        // end; the first refusal is printed to show what came.
        ASSERT_EQ(fit.refusals.size(), c.lines.size()) << c.name << (fit.refusals.empty() ? "" : ": " + fit.refusals[0]);
        // Lines are matched by position, so refusals must come in the order listed, width before
        // height.
        for (size_t i = 0; i < c.lines.size(); ++i)
            for (const std::string& word : c.lines[i])
                EXPECT_NE(fit.refusals[i].find(word), std::string::npos) << c.name << ": " << fit.refusals[i];
    }
}
