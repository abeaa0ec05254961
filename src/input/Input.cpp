/*
 * Turns the keyboard and mouse into game events once per frame. Init holds the mouse, loads the
 * bindings and drops any changes the devices kept from before. Each OnUpdate reads both state
 * tables and the ordered list of changes. It steps every KeyBinding through its four-state machine
 * and queues press, hold and release events. It then queues the summed movement direction, the
 * mouse motion and the character of the lowest key down. ParseBindings builds the binding list
 * from the INI lines, and LoadBindings (also run by the "reloadinput" console command) replaces
 * it.
 */
#include "input/Input.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "events/EventManager.h"
#include "events/types/InputEvents.h"
#include "ini/IniFile.h"
#include "utility/Console.h"
#include "utility/Diagnostics.h"

namespace Input {

namespace {

// The value's leading decimal integer: an optional sign and the digits after
// it; text that does not start with a number reads as 0. ok is false when
// there was no number at all.
long LeadingInteger(const std::string& text, bool* ok) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol skips leading whitespace and stops at the first non-digit. For example, "12abc" gives
    // 12 with ok true, and "abc" gives 0 with ok false.
    const long v = std::strtol(begin, &end, 10);
    *ok = end != begin;
    return *ok ? v : 0;
}

}  // namespace

// A binding whose device is neither keyboard nor mouse returns before Step, so its state never
// changes.
void KeyBinding::Update(const Input& input) {
    bool down = false;
    if (device == kKeyboard)
        down = input.IsKeyDown(code);
    else if (device == kMouse)
        down = input.IsButtonDown(code);
    else
        return;
    Step(down);
}

// Pressed and Released each last one step. For example, down, down, up, up gives Pressed, Held,
// Released, Idle, and a new down after Released gives Pressed again.
void KeyBinding::Step(bool down) {
    switch (state) {
    case KeyState::Pressed:
    case KeyState::Held: state = down ? KeyState::Held : KeyState::Released; break;
    case KeyState::Released:
    case KeyState::Idle: state = down ? KeyState::Pressed : KeyState::Idle; break;
    }
}

// The command is registered with this as owner, so the destructor's Unregister(this) removes the
// lambda before its captured this is gone.
Input::Input() : IProcess(0) {
    Utility::Console::RegisterCommand(
        "reloadinput", [this](const std::istringstream&) { LoadBindings(m_fileName); }, this);
}

Input::~Input() {
    Utility::Console::Unregister(this);
    if (m_mouseAcquired) Platform::InputDevices::Instance().SetRelativeMode(false);
}

// The tables are zeroed after loading, so no binding sees a key as down before the first OnUpdate.
// Init always returns 0.
int Input::Init() {
    AcquireMouse();
    LoadBindings(m_fileName);
    m_keys = Platform::KeyboardState{};
    m_mouse = Platform::MouseState{};
    // Presses from before the game reads the devices are nobody's.
    Platform::InputDevices::Instance().TakeChanges(nullptr, 0);
    return 0;
}

// Only key-value lines with a key in DEV_KBD or DEV_MOUSE count. The keyboard check needs no ok
// test, because a missing number reads as 0 and fails code < 1. The mouse check needs it, because
// 0 is a real button: "abc" reads as 0 but is refused.
std::vector<KeyBinding> ParseBindings(const Utility::IniFile& file, const std::string& fileName) {
    std::vector<KeyBinding> keyboardBindings, mouseBindings;
    const auto& lines = file.GetLines();
    for (size_t i = 0; i < lines.size(); ++i) {
        const Utility::IniFile::Line& line = lines[i];
        if (line.kind != Utility::IniFile::Line::Kind::KeyValue || line.key.empty()) continue;
        const bool keyboard = line.section == "DEV_KBD";
        if (!keyboard && line.section != "DEV_MOUSE") continue;
        bool ok = false;
        const long code = LeadingInteger(line.value, &ok);
        const std::string where = fileName + " line " + std::to_string(i + 1) + " (" + line.key + "): ";
        if (keyboard && (code < 1 || code > 255 || !Platform::IsKnownDik(static_cast<int>(code)))) {
            Utility::ReportWarning(where + "\"" + line.value + "\" is no key code the keyboard has; the line is ignored");
            continue;
        }
        if (!keyboard && (code < 0 || code > 3 || !ok)) {
            Utility::ReportWarning(where + "\"" + line.value + "\" is no mouse button (0..3); the line is ignored");
            continue;
        }
        KeyBinding b;
        b.action = line.key;
        b.device = keyboard ? KeyBinding::kKeyboard : KeyBinding::kMouse;
        b.code = static_cast<int>(code);
        (keyboard ? keyboardBindings : mouseBindings).push_back(b);
    }
    // Mouse bindings go after all keyboard bindings, which fixes the order in which OnUpdate
    // raises their events.
    keyboardBindings.insert(keyboardBindings.end(), mouseBindings.begin(), mouseBindings.end());
    return keyboardBindings;
}

// The name is kept before reading, so reloadinput retries even a file that failed. The list is
// cleared first, so a failure leaves no bindings. New bindings start Idle, so a key held during a
// reload shows as Pressed on the next update.
size_t Input::LoadBindings(const std::string& fileName) {
    m_fileName = fileName;
    m_bindings.clear();
    const Utility::IniFile file(fileName);
    if (!file.IsLoaded()) {
        Utility::ReportWarning(fileName + ": cannot be read; no keys or buttons are bound");
        return 0;
    }
    m_bindings = ParseBindings(file, fileName);
    // The warning's ending depends on whether any binding survived the unread lines.
    const std::string unread = file.DescribeUnreadLines();
    if (!unread.empty())
        Utility::ReportWarning(fileName + " " + unread +
                               (m_bindings.empty() ? "; no keys or buttons are bound" : "; those lines are left out"));
    else if (m_bindings.empty())
        Utility::ReportWarning(fileName + ": binds no key ([DEV_KBD]) and no mouse button ([DEV_MOUSE]); no keys or "
                               "buttons are bound");
    return m_bindings.size();
}

void Input::AcquireMouse() {
    // A driver that cannot hold the pointer (offscreen, some remote
    // desktops) still reports motion: counted as held, as a device taken by
    // another foreground program was.
    Platform::InputDevices::Instance().SetRelativeMode(true);
    m_mouseAcquired = true;
}

void Input::ReleaseMouse() {
    Platform::InputDevices::Instance().SetRelativeMode(false);
    m_mouseAcquired = false;
}

// The high bit 0x80 of a table entry marks the key as down.
int Input::GetFirstKeyDown() const {
    for (int k = 0; k < 256; ++k)
        if (m_keys.keys[k] & 0x80) return k;
    return -1;
}

void Input::OnUpdate(int) {
    Platform::InputDevices& devices = Platform::InputDevices::Instance();
    devices.ReadKeyboard(m_keys);
    devices.ReadMouse(m_mouse);

    // The changes since the last frame, in order: a press and release that
    // both came within one frame still give the binding its press and its
    // release.
    Platform::InputChange changes[Platform::InputDevices::kMaxChanges];
    const size_t changeCount = devices.TakeChanges(changes, Platform::InputDevices::kMaxChanges);
    // The button loop runs only until some input is found.
    m_hadInput = changeCount > 0 || m_mouse.dx != 0 || m_mouse.dy != 0 || m_mouse.dz != 0 || GetFirstKeyDown() >= 0;
    for (int b = 0; b < 4 && !m_hadInput; ++b) m_hadInput = IsButtonDown(b);

    Geometry::Vector3 direction(0.0f, 0.0f, 0.0f);
    // Each Held direction action adds a unit: UP +z, BACK −z, LEFT +x, RIGHT −x. UP and LEFT
    // together give (1,0,1), normalized below to about (0.707,0,0.707). UP and BACK cancel to
    // zero.
    const auto raise = [&direction](const KeyBinding& b) {
        switch (b.state) {
        case KeyState::Pressed: EventSystem::QueueEvent(new EventIsPressed(b.action)); break;
        case KeyState::Held:
            if (b.action == "UP")
                direction.z += 1.0f;
            else if (b.action == "BACK")
                direction.z -= 1.0f;
            else if (b.action == "LEFT")
                direction.x += 1.0f;
            else if (b.action == "RIGHT")
                direction.x -= 1.0f;
            EventSystem::QueueEvent(new EventIsHeld(b.action));
            break;
        case KeyState::Released: EventSystem::QueueEvent(new EventIsReleased(b.action)); break;
        case KeyState::Idle: break;
        }
    };
    // Each change for this binding's device and code is replayed in order, with an event per step.
    // For a press and release within one frame: Idle → Pressed → Released. The table then says up,
    // which matches, so nothing more is stepped.
    for (KeyBinding& b : m_bindings) {
        bool replayed = false;
        for (size_t i = 0; i < changeCount; ++i) {
            const Platform::InputChange& c = changes[i];
            if (c.device != b.device || c.code != b.code) continue;
            b.Step(c.down);
            raise(b);
            replayed = true;
        }
        const bool down = b.device == KeyBinding::kKeyboard ? IsKeyDown(b.code) : IsButtonDown(b.code);
        const bool bindingDown = b.state == KeyState::Pressed || b.state == KeyState::Held;
        // Without changes the plain step from the state tables; after them
        // only when the tables disagree (changes past the kept number).
        if (!replayed || bindingDown != down) {
            b.Update(*this);
            raise(b);
        }
    }
    const float len2 = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    // A zero vector, for example when nothing is held or opposite actions cancel, is left as is to
    // avoid dividing by zero.
    if (len2 > 0.0f) {
        const float inv = 1.0f / std::sqrt(len2);
        direction = Geometry::Vector3(direction.x * inv, direction.y * inv, direction.z * inv);
    }
    // Both events are queued every frame, zero or not.
    EventSystem::QueueEvent(new EventMoveDir(direction.x, direction.y, direction.z));
    EventSystem::QueueEvent(new EventMouseMove(m_mouse.dx, m_mouse.dy, m_mouse.dz));

    // Only the lowest key's character is sent, and it is sent every frame the key stays down, not
    // only on its press.
    const int k = GetFirstKeyDown();
    if (k < 0) return;
    EventSystem::QueueEvent(new EventAsciiKey(Platform::CharacterOfDik(k)));
}

}  // namespace Input
