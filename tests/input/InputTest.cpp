// The input process on SDL events pushed into the real queue: bindings from
// the INI file (bad codes refused with their line), the four-state machine,
// the movement direction, mouse motion and wheel, and focus loss.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "events/types/InputEvents.h"
#include "input/Input.h"
#include "platform/InputDevices.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "support/Harness.h"
#include "utility/Console.h"
#include "utility/Diagnostics.h"

namespace {

// mkstemp creates an empty file under a unique name. Its descriptor is closed at once, and the
// text is written by name. The caller must remove the file.
std::string WriteFile(const std::string& text) {
    char path[] = "/tmp/mirav-input-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd >= 0) ::close(fd);
    std::ofstream(path) << text;
    return path;
}

// Builds a zeroed key event with the given scancode, and a state that matches down or up, then
// queues it.
void Push(Uint32 type, SDL_Scancode key) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.key.keysym.scancode = key;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}

// Queues a zeroed button event. Only the type and the button are set, so the position stays at 0.
void PushButton(Uint32 type, Uint8 button) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.button.button = button;
    SDL_PushEvent(&e);
}

void PushMotion(int dx, int dy) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
}

// One wheel event of the given notches in the normal direction, so a positive y is not flipped.
void PushWheel(int notches) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

void PushFocusLost() {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
}

// What the main loop does with the queue each frame.
void Pump() {
    // Each Take removes one queued event. The loop body is empty because only the taking matters:
    // every event is consumed before the input step runs.
    Platform::SdlMessageSource source;
    Platform::Message m;
    while (source.Take(m)) {
    }
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Singletons are reset first, so the event system and devices carry nothing over from an
        // earlier test. Stale queued events are pumped away, and every key and button is released
        // before the recorder starts listening.
        TestSupport::ResetSingletons();
        std::string error;
        ASSERT_TRUE(Platform::InitVideo(&error)) << error;
        Pump();
        Platform::InputDevices::Instance().ReleaseAll();
        recorder.Listen<Input::EventIsPressed, Input::EventIsHeld, Input::EventIsReleased, Input::EventMoveDir,
                        Input::EventMouseMove, Input::EventAsciiKey>();
    }
    void TearDown() override {
        // Some tests point the sink at a local vector that dies with the test, so the sink is
        // cleared before anything else can report.
        Utility::SetProblemSink({});
        Platform::InputDevices::Instance().ReleaseAll();
        for (const std::string& f : files) std::remove(f.c_str());
        TestSupport::ResetSingletons();
    }
    std::string File(const std::string& text) {
        files.push_back(WriteFile(text));
        return files.back();
    }
    // One frame: the queue pumped, the input stepped, its events delivered.
    void Frame(Input::Input& input) {
        Pump();
        // The recorder is cleared after the pump and before the update, so it holds only the
        // events of this one frame.
        recorder.Clear();
        input.OnUpdate(16);
        EventSystem::ProcessEventQueue();
    }
    // Keeps the recorded events of one type and reads their command names. The cast assumes that
    // the pressed, held and released events all carry CommandData.
    std::vector<std::string> Commands(const EventSystem::EventType& type) const {
        std::vector<std::string> out;
        for (const auto& e : recorder.Events())
            if (e->GetTypeHash() == type.hash)
                out.push_back(static_cast<const Input::CommandData*>(e->GetData().get())->command);
        return out;
    }
    // Exactly one move-direction event is expected per frame. If none came, a zero vector is
    // returned after the failed check.
    Geometry::Vector3 Direction() const {
        auto d = recorder.Of<Input::EventMoveDir>();
        EXPECT_EQ(d.size(), 1u);
        return d.empty() ? Geometry::Vector3() : d[0]->GetPayload()->direction;
    }
    TestSupport::EventRecorder recorder;
    std::vector<std::string> files;
};

}  // namespace

TEST_F(InputTest, ShippedBindingsAllLoadKeyboardFirst) {
    std::vector<std::string> problems;
    Utility::SetProblemSink([&](Utility::Severity, const std::string& m) { problems.push_back(m); });
    Input::Input input;
    // The path is relative to the working folder, so this reads the bindings file that the game
    // loads.
    const size_t n = input.LoadBindings("Config/Input.ini");
    EXPECT_TRUE(problems.empty()) << problems.front();
    ASSERT_GE(n, 20u);
    const auto& b = input.GetBindings();
    bool mouseSeen = false;
    // Every binding starts Idle, and no keyboard binding comes after the first mouse binding.
    for (const auto& k : b) {
        if (k.device == Input::KeyBinding::kMouse) mouseSeen = true;
        EXPECT_FALSE(mouseSeen && k.device == Input::KeyBinding::kKeyboard) << k.action;
        EXPECT_EQ(k.state, Input::KeyState::Idle);
    }
    const auto bound = [&](const std::string& action, int device, int code) {
        for (const auto& k : b)
            if (k.action == action && k.device == device && k.code == code) return true;
        return false;
    };
    EXPECT_TRUE(bound("UP", 0, 0x11));    // W
    EXPECT_TRUE(bound("UP", 0, 0xC8));    // arrow up
    EXPECT_TRUE(bound("JUMP", 0, 0x39));  // space
    EXPECT_TRUE(bound("ESC", 0, 0x01));
    EXPECT_TRUE(bound("THROW", 1, 0));
    EXPECT_TRUE(bound("PICK_UP", 1, 1));
}

TEST_F(InputTest, CodesTheDevicesCannotReportAreRefusedWithTheirLine) {
    // Six bad codes: zero, too large, a word, a number missing from the table, mouse button 4, and
    // a negative button. The [OTHER] section is skipped with no report. Only JUMP and THROW load,
    // so 2 is returned.
    const std::string file = File(
        "[DEV_KBD]\n"
        "JUMP = 57\n"
        "BAD_ZERO = 0\n"
        "BAD_BIG = 300\n"
        "BAD_TEXT = space\n"
        "BAD_GAP = 84\n"  // a number no key of the table has
        "\n"
        "[DEV_MOUSE]\n"
        "THROW = 0\n"
        "BAD_BUTTON = 4\n"
        "BAD_NEGATIVE = -1\n"
        "[OTHER]\n"
        "IGNORED = 5\n");
    std::vector<std::string> problems;
    Utility::SetProblemSink([&](Utility::Severity, const std::string& m) { problems.push_back(m); });
    Input::Input input;
    EXPECT_EQ(input.LoadBindings(file), 2u);
    ASSERT_EQ(problems.size(), 6u);
    const int lines[] = {3, 4, 5, 6, 10, 11};
    for (size_t i = 0; i < problems.size(); ++i) {
        EXPECT_NE(problems[i].find(file + " line " + std::to_string(lines[i]) + " "), std::string::npos)
            << problems[i];
        EXPECT_NE(problems[i].find("BAD_"), std::string::npos) << problems[i];
    }
}

TEST_F(InputTest, KeyHeldThreeFramesThenPressedRightAfterRelease) {
    Input::Input input;
    input.LoadBindings(File("[DEV_KBD]\nJUMP = 57\n"));
    Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    // The SPACE push is what reaches the JUMP = 57 binding. The expected order is Pressed, then
    // Held for as long as the key stays down, then Released.
    Frame(input);
    EXPECT_EQ(Commands(Input::EventIsPressed::GetStaticType()), std::vector<std::string>{"JUMP"});
    Frame(input);
    EXPECT_EQ(Commands(Input::EventIsHeld::GetStaticType()), std::vector<std::string>{"JUMP"});
    Frame(input);
    EXPECT_EQ(Commands(Input::EventIsHeld::GetStaticType()), std::vector<std::string>{"JUMP"});
    EXPECT_TRUE(Commands(Input::EventIsPressed::GetStaticType()).empty());
    Push(SDL_KEYUP, SDL_SCANCODE_SPACE);
    Frame(input);
    EXPECT_EQ(Commands(Input::EventIsReleased::GetStaticType()), std::vector<std::string>{"JUMP"});
    // Down again on the very next frame: straight from Released to Pressed.
    Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    Frame(input);
    EXPECT_EQ(Commands(Input::EventIsPressed::GetStaticType()), std::vector<std::string>{"JUMP"});
    Push(SDL_KEYUP, SDL_SCANCODE_SPACE);
    Frame(input);
    // On the second frame after the release, the binding is Idle and sends no event at all.
    Frame(input);
    EXPECT_TRUE(Commands(Input::EventIsReleased::GetStaticType()).empty());
    EXPECT_TRUE(Commands(Input::EventIsHeld::GetStaticType()).empty());
}

// Changes that all fall between two frames: each press and release still
// reaches the bindings, in the order they came, and the frame after goes on
// from where they left the binding.
TEST_F(InputTest, PressesAndReleasesWithinOneFrameAllCount) {
    struct Change {
        bool key;  // else the left button
        bool down;
    };
    struct Row {
        const char* what;
        bool heldBefore;  // the key and button down for two frames first
        std::vector<Change> changes;
        std::vector<std::string> frame, next;  // P pressed, H held, R released, per binding
    };
    const Row rows[] = {
        {"quick click", false, {{false, true}, {false, false}}, {"P:THROW", "R:THROW"}, {}},
        {"quick tap", false, {{true, true}, {true, false}}, {"P:JUMP", "R:JUMP"}, {}},
        {"double click", false, {{false, true}, {false, false}, {false, true}, {false, false}},
         {"P:THROW", "R:THROW", "P:THROW", "R:THROW"}, {}},
        {"let go and pressed again", true, {{true, false}, {true, true}}, {"R:JUMP", "P:JUMP", "H:THROW"},
         {"H:JUMP", "H:THROW"}},
        {"tap and a click apart", false, {{true, true}, {false, true}, {true, false}, {false, false}},
         {"P:JUMP", "R:JUMP", "P:THROW", "R:THROW"}, {}},
        {"press within, held on", false, {{false, true}, {false, false}, {false, true}},
         {"P:THROW", "R:THROW", "P:THROW"}, {"H:THROW"}},
    };
    // Collects the pressed, held and released events in delivery order, as "P:", "H:" or "R:" plus
    // the command, and skips the other event types the recorder listens to.
    const auto seen = [&] {
        std::vector<std::string> out;
        for (const auto& e : recorder.Events()) {
            const char* kind = e->GetTypeHash() == Input::EventIsPressed::GetStaticType().hash    ? "P:"
                               : e->GetTypeHash() == Input::EventIsHeld::GetStaticType().hash     ? "H:"
                               : e->GetTypeHash() == Input::EventIsReleased::GetStaticType().hash ? "R:"
                                                                                                   : nullptr;
            if (kind) out.push_back(kind + static_cast<const Input::CommandData*>(e->GetData().get())->command);
        }
        return out;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh Input per row, plus the releases and two frames at the end of each row, keep one
        // row from leaking state into the next.
        Input::Input input;
        input.LoadBindings(File("[DEV_KBD]\nJUMP = 57\n[DEV_MOUSE]\nTHROW = 0\n"));
        if (row.heldBefore) {
            Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
            PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
            Frame(input);
            // Two frames take both bindings from Pressed to Held before the row's changes arrive.
            Frame(input);
        }
        for (const Change& c : row.changes) {
            if (c.key)
                Push(c.down ? SDL_KEYDOWN : SDL_KEYUP, SDL_SCANCODE_SPACE);
            else
                PushButton(c.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
        }
        // All of the row's changes are queued before this single frame, so they fall between two
        // frames.
        Frame(input);
        EXPECT_EQ(seen(), row.frame);
        Frame(input);
        EXPECT_EQ(seen(), row.next);
        Push(SDL_KEYUP, SDL_SCANCODE_SPACE);
        PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
        Frame(input);
        Frame(input);
    }
}

TEST_F(InputTest, KeyRepeatsAreNoNewPresses) {
    Input::Input input;
    input.LoadBindings(File("[DEV_KBD]\nJUMP = 57\n"));
    Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    Frame(input);
    EXPECT_EQ(Commands(Input::EventIsPressed::GetStaticType()), std::vector<std::string>{"JUMP"});
    // The system's key repeat sends more downs while the key stays down.
    Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    Frame(input);
    EXPECT_TRUE(Commands(Input::EventIsPressed::GetStaticType()).empty());
    EXPECT_EQ(Commands(Input::EventIsHeld::GetStaticType()), std::vector<std::string>{"JUMP"});
}

TEST_F(InputTest, MovementDirectionFromTheHeldDirectionActions) {
    Input::Input input;
    // Action names are matched exactly, so the key bound to "up" has no effect on movement.
    input.LoadBindings(File("[DEV_KBD]\nUP = 17\nBACK = 31\nLEFT = 30\nRIGHT = 32\nup = 200\n"));
    struct Row {
        std::vector<SDL_Scancode> keys;
        Geometry::Vector3 expected;
    };
    // Two directions held together give a unit vector: each part is sqrt(0.5), about 0.7071.
    // Opposite directions cancel to zero.
    const float h = std::sqrt(0.5f);
    const Row rows[] = {
        {{}, {0, 0, 0}},
        {{SDL_SCANCODE_W}, {0, 0, 1}},
        {{SDL_SCANCODE_W, SDL_SCANCODE_A}, {h, 0, h}},
        {{SDL_SCANCODE_S, SDL_SCANCODE_D}, {-h, 0, -h}},
        {{SDL_SCANCODE_W, SDL_SCANCODE_S}, {0, 0, 0}},
        {{SDL_SCANCODE_UP}, {0, 0, 0}},  // "up" is not "UP"
    };
    for (const Row& row : rows) {
        for (SDL_Scancode k : row.keys) Push(SDL_KEYDOWN, k);
        Frame(input);  // pressed: no movement yet
        Frame(input);  // held
        const Geometry::Vector3 d = Direction();
        EXPECT_NEAR(d.x, row.expected.x, 1e-4f);
        EXPECT_NEAR(d.y, 0.0f, 1e-6f);
        EXPECT_NEAR(d.z, row.expected.z, 1e-4f);
        // A mouse-move event is sent every frame, even when the mouse did not move.
        EXPECT_EQ(recorder.Of<Input::EventMouseMove>().size(), 1u);  // every frame
        for (SDL_Scancode k : row.keys) Push(SDL_KEYUP, k);
        // A release frame between rows brings every binding back to Idle.
        Frame(input);
    }
}

TEST_F(InputTest, MouseMotionWheelAndAnActionOnKeyAndButton) {
    Input::Input input;
    input.LoadBindings(File("[DEV_KBD]\nTHROW = 29\n[DEV_MOUSE]\nTHROW = 0\nPICK_UP = 1\n"));
    PushMotion(5, -3);
    PushMotion(7, 1);
    PushWheel(2);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    Push(SDL_KEYDOWN, SDL_SCANCODE_LCTRL);
    Frame(input);
    auto moves = recorder.Of<Input::EventMouseMove>();
    ASSERT_EQ(moves.size(), 1u);
    // The two motions are summed: dx is 5 + 7 = 12 and dy is -3 + 1 = -2. The wheel's 2 notches
    // give a dz of 240, which is 120 per notch.
    EXPECT_EQ(moves[0]->GetPayload()->dx, 12);
    EXPECT_EQ(moves[0]->GetPayload()->dy, -2);
    EXPECT_EQ(moves[0]->GetPayload()->dz, 240);
    // One press per binding: the key and the button.
    EXPECT_EQ(Commands(Input::EventIsPressed::GetStaticType()), (std::vector<std::string>{"THROW", "THROW"}));
    // With nothing queued in the next frame, dx and dz go back to 0, so motion counts only for the
    // frame in which it arrives.
    Frame(input);
    moves = recorder.Of<Input::EventMouseMove>();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0]->GetPayload()->dx, 0);
    EXPECT_EQ(moves[0]->GetPayload()->dz, 0);
}

TEST_F(InputTest, FocusLossReleasesHeldKeysAndDropsMotion) {
    Input::Input input;
    input.LoadBindings(File("[DEV_KBD]\nUP = 17\n[DEV_MOUSE]\nTHROW = 0\n"));
    Push(SDL_KEYDOWN, SDL_SCANCODE_W);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    Frame(input);
    Frame(input);
    EXPECT_NEAR(Direction().z, 1.0f, 1e-6f);
    // The key comes up while another window has the focus: we never hear of it.
    PushMotion(40, 40);
    // Motion and focus loss are in the same frame. Both held bindings are released, the direction
    // becomes zero, and the motion is dropped.
    PushFocusLost();
    Frame(input);
    EXPECT_EQ(Commands(Input::EventIsReleased::GetStaticType()), (std::vector<std::string>{"UP", "THROW"}));
    EXPECT_NEAR(Direction().z, 0.0f, 1e-6f);
    EXPECT_EQ(recorder.Of<Input::EventMouseMove>()[0]->GetPayload()->dx, 0);
    Frame(input);
    // After the forced release, the bindings are Idle, so no Held event follows.
    EXPECT_TRUE(Commands(Input::EventIsHeld::GetStaticType()).empty());
}

TEST_F(InputTest, ReloadWhileHeldStartsIdleAndPressesAgain) {
    Input::Input input;
    input.LoadBindings(File("[DEV_KBD]\nJUMP = 57\n"));
    Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    Frame(input);
    Frame(input);
    EXPECT_EQ(Commands(Input::EventIsHeld::GetStaticType()).size(), 1u);
    // The console reload rebuilds the bindings in the Idle state, so the key still held down reads
    // as Pressed again on the next frame.
    Utility::Console::Execute("call reloadinput");
    Frame(input);
    EXPECT_EQ(Commands(Input::EventIsPressed::GetStaticType()), std::vector<std::string>{"JUMP"});
}

TEST_F(InputTest, TypedCharacterOfTheFirstKeyDown) {
    Input::Input input;
    // An empty file gives no bindings, but typed characters are still reported.
    input.LoadBindings(File(""));
    Frame(input);
    EXPECT_TRUE(recorder.Of<Input::EventAsciiKey>().empty());
    Push(SDL_KEYDOWN, SDL_SCANCODE_W);
    // When two keys are down, the lower code wins, whatever order the keys were pushed in.
    Push(SDL_KEYDOWN, SDL_SCANCODE_Q);  // Q is 0x10, W 0x11: Q comes first
    Frame(input);
    auto keys = recorder.Of<Input::EventAsciiKey>();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0]->GetPayload()->character, 'q');
    EXPECT_EQ(input.GetFirstKeyDown(), 0x10);
}

TEST(KeyTable, EveryTableKeyMapsBothWays) {
    int known = 0;
    // Each code from 0 to 255 that maps to a scancode must map back to the same code; codes with
    // no scancode give 0 and are skipped.
    for (int dik = 0; dik < 256; ++dik) {
        const int sc = Platform::ScancodeFromDik(dik);
        if (sc == 0) continue;
        ++known;
        EXPECT_EQ(Platform::DikFromScancode(sc), dik) << dik;
    }
    EXPECT_GT(known, 100);
    EXPECT_EQ(Platform::DikFromScancode(SDL_SCANCODE_ESCAPE), 1);
    EXPECT_EQ(Platform::DikFromScancode(SDL_SCANCODE_RIGHT), 0xCD);
    // Scancodes out of range in either direction give 0 instead of reading past the table.
    EXPECT_EQ(Platform::DikFromScancode(-5), 0);
    EXPECT_EQ(Platform::DikFromScancode(SDL_NUM_SCANCODES), 0);
    EXPECT_FALSE(Platform::IsKnownDik(0));
    EXPECT_FALSE(Platform::IsKnownDik(256));
}
