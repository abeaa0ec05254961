// The tutorial's lines name keys and buttons: each such name must be one the
// shipped bindings give to the action the lesson teaches, or the tutorial
// tells the player to press something that does nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ini/IniFile.h"
#include "input/Input.h"

namespace {

struct KeyMention {
    const char* section;  // the tutorial's lesson in Config/AI/chatpool.ini
    const char* words;    // what its line says to press
    const char* action;   // the action that lesson waits for
    int device;
    int code;
};

std::vector<std::string> SpeechLines(const Utility::IniFile& pool, const char* section) {
    std::vector<Utility::IniFile::Line> lines;
    pool.GetSectionLines(Utility::Section(section), lines);
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (!l.key.empty()) out.push_back(l.value);
    return out;
}

bool AnyLineSays(const std::vector<std::string>& lines, const std::string& words) {
    for (const auto& l : lines)
        if (l.find(words) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(TutorialKeys, EveryKeyTheLessonsNameIsBoundToWhatTheyTeach) {
    using Input::KeyBinding;
    const Utility::IniFile pool("Config/AI/chatpool.ini");
    const Utility::IniFile inputFile(Input::Input::kBindingsFile);
    const std::vector<KeyBinding> bindings = Input::ParseBindings(inputFile, Input::Input::kBindingsFile);
    ASSERT_FALSE(bindings.empty());
    const auto bound = [&](const std::string& action, int device, int code) {
        for (const auto& b : bindings)
            if (b.action == action && b.device == device && b.code == code) return true;
        return false;
    };
    const KeyMention mentions[] = {
        {"HowToThrow", "left mouse button", "THROW", KeyBinding::kMouse, 0},
        {"ImpatientThrow", "left mouse button", "THROW", KeyBinding::kMouse, 0},
        {"HowToPickUp", "press E ", "PICK_UP", KeyBinding::kKeyboard, 18},
        {"HowToPickUp", "right mouse button", "PICK_UP", KeyBinding::kMouse, 1},
        {"ImpatientPick", "press E ", "PICK_UP", KeyBinding::kKeyboard, 18},
        {"HowToFormSquad", "Press F ", "WHISTLE", KeyBinding::kKeyboard, 33},
        {"ImpatientFormSquad", "Press F ", "WHISTLE", KeyBinding::kKeyboard, 33},
        {"HowToReleaseSquad", "Press F ", "WHISTLE", KeyBinding::kKeyboard, 33},
        {"ImpatientReleaseSquad", "Press F ", "WHISTLE", KeyBinding::kKeyboard, 33},
    };
    for (const KeyMention& m : mentions) {
        SCOPED_TRACE(std::string(m.section) + ": \"" + m.words + "\"");
        const std::vector<std::string> lines = SpeechLines(pool, m.section);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(AnyLineSays(lines, m.words));
        EXPECT_TRUE(bound(m.action, m.device, m.code)) << m.words << " is not bound to " << m.action;
    }
    // No lesson leaves the key to be guessed.
    for (const char* section : {"HowToThrow", "ImpatientThrow", "HowToPickUp", "ImpatientPick", "HowToFormSquad",
                                "ImpatientFormSquad", "HowToReleaseSquad", "ImpatientReleaseSquad"})
        for (const auto& line : SpeechLines(pool, section))
            EXPECT_EQ(line.find(" key"), std::string::npos) << section << ": " << line;
}
