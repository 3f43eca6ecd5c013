// Gamepad and keyboard pointer input on SDL2. Gamepads are opened as SDL reports them added (SDL also
// reports those present at start) and closed when removed; the one used last drives the pointer.
// Keys are matched by scancode, so W/A/S/D and the keypad's 8/4/6/2 are the same keys on every layout
// and whatever Num Lock says.
// LIMITATIONS: only devices SDL knows as game controllers (it has a mapping for them) are used; plain
// joysticks are ignored. Only the left stick and the d-pad move the pointer.

#include "app/PointerInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/AppRuntime.h"
#include "app/Overlay.h"
#include "media/AudioOutput.h"

namespace Host {
namespace App {
namespace detail {

namespace {

// Bits of PointerInput::keysHeld_.
enum : unsigned {
    // Each direction has two bits, one per key, so letting go of W while keypad 8 is still down
    // keeps the pointer moving up. kDirectionKeys covers the eight low bits and leaves out kSpace.
    kUpW = 1u << 0, kUpKeypad = 1u << 1,
    kDownS = 1u << 2, kDownKeypad = 1u << 3,
    kLeftA = 1u << 4, kLeftKeypad = 1u << 5,
    kRightD = 1u << 6, kRightKeypad = 1u << 7,
    kSpace = 1u << 8,
    kDirectionKeys = 0xFFu,
};

// Zero means the key is not one for the pointer, and KeyEvent then leaves it to the program.
unsigned KeyBit(SDL_Scancode code) {
    switch (code) {
        case SDL_SCANCODE_W: return kUpW;
        case SDL_SCANCODE_KP_8: return kUpKeypad;
        case SDL_SCANCODE_S: return kDownS;
        case SDL_SCANCODE_KP_2: return kDownKeypad;
        case SDL_SCANCODE_A: return kLeftA;
        case SDL_SCANCODE_KP_4: return kLeftKeypad;
        case SDL_SCANCODE_D: return kRightD;
        case SDL_SCANCODE_KP_6: return kRightKeypad;
        case SDL_SCANCODE_SPACE: return kSpace;
        default: return 0;
    }
}

// Opposite directions cancel and two keys for one direction count once: W with keypad 8 gives y =
// -1, A with D gives x = 0. Positive y points down, as in form coordinates.
DigitalDirection KeyDirection(unsigned held) {
    DigitalDirection d;
    d.x = ((held & (kRightD | kRightKeypad)) ? 1 : 0) - ((held & (kLeftA | kLeftKeypad)) ? 1 : 0);
    d.y = ((held & (kDownS | kDownKeypad)) ? 1 : 0) - ((held & (kUpW | kUpKeypad)) ? 1 : 0);
    return d;
}

// The axis range is lopsided: 32767 gives 1.0, but -32768 would give slightly less than -1.0 and
// is clamped.
double AxisValue(Sint16 value) { return std::max(-1.0, static_cast<double>(value) / 32767.0); }

}  // namespace

// ---- RuntimePointerHost ----

void RuntimePointerHost::TouchPress(int x, int y) { runtime_.TouchPress(x, y); }
void RuntimePointerHost::TouchMove(int x, int y) { runtime_.TouchMove(x, y); }
void RuntimePointerHost::TouchRelease(int x, int y) { runtime_.TouchRelease(x, y); }
bool RuntimePointerHost::IsTouchDown() const { return runtime_.IsTouchDown(); }
void RuntimePointerHost::Key(Ui::KeyCode keyCode, bool pressed) { runtime_.Key(keyCode, pressed); }
bool RuntimePointerHost::IsForeground() const { return runtime_.IsForeground(); }
void RuntimePointerHost::ToggleMute() { Media::detail::SetOutputMuted(!Media::detail::IsOutputMuted()); }

void RuntimePointerHost::RequestFocus() {
    if (!window_) return;
    // A minimised window is restored first, then raised.
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window_);
    SDL_RaiseWindow(window_);
}

// ---- PointerInput ----

PointerInput::PointerInput(PointerHost& host, Overlay* overlay)
    : host_(host), overlay_(overlay), pointer_(host), foreground_(host.IsForeground()) {
    // The overlay keeps the address of a member, so this object must stay in place while the
    // overlay follows it. The destructor detaches it before the member goes away.
    if (overlay_) overlay_->Follow(&pointer_);
}

PointerInput::~PointerInput() {
    if (overlay_) overlay_->Follow(nullptr);
    for (auto& entry : pads_) {
        if (entry.second.controller) SDL_GameControllerClose(entry.second.controller);
    }
}

// True means the event is used up here and must not reach the program's own mouse, touch or key
// handling; false lets it through. Real mouse or finger input takes the virtual pointer out of use
// and moves it to the same place, so pad or keys carry on from there.
bool PointerInput::Handle(const SDL_Event& e, long long now) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED: Added(e.cdevice.which); return true;
        case SDL_CONTROLLERDEVICEREMOVED: Removed(e.cdevice.which, now); return true;
        case SDL_CONTROLLERAXISMOTION: Axis(e.caxis, now); return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: Button(e.cbutton, now); return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return KeyEvent(e.key, now);
        case SDL_MOUSEMOTION:
            // SDL makes such mouse events from touches. The finger events below already move the
            // pointer.
            if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
            // While the virtual pointer holds the touch, mouse events are swallowed, so a mouse
            // cannot move or end that touch.
            if (pointer_.OwnsTouch()) return true;
            // A motion event without any movement does not count as use of the mouse and leaves
            // the ring on.
            if (e.motion.xrel != 0 || e.motion.yrel != 0) {
                pointer_.SetInUse(false);
                MoveToMouse(e.motion.x, e.motion.y);
            }
            return false;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID) return false;
            if (pointer_.OwnsTouch()) return true;
            pointer_.SetInUse(false);
            MoveToMouse(e.button.x, e.button.y);
            return false;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            if (pointer_.OwnsTouch()) return true;
            pointer_.SetInUse(false);
            MoveToFinger(e.tfinger.x, e.tfinger.y);
            return false;
        default: return false;
    }
}

void PointerInput::Update(long long now) {
    bool foreground = host_.IsForeground();
    // Acts on the change only. Drive runs on both edges: it stops the pad's motion when the focus
    // goes and applies its stored stick and d-pad again when it returns. The space bit is kept on
    // losing focus, so the later release is still recognised and reaches Hold.
    if (foreground != foreground_) {
        foreground_ = foreground;
        if (!foreground) {
            // Releases of keys held while the focus goes may never come: stop moving.
            keysHeld_ &= ~kDirectionKeys;
            pointer_.SetKeyDirection(DigitalDirection(), now);
        }
        Drive(now);
    }
    pointer_.Update(now);
}

// A negative timeout means waiting without end. While the pointer moves, the wait is cut to
// kMotionTickMs so that Update runs often enough; a shorter timeout stays as it is.
int PointerInput::LimitWait(int timeout) const {
    if (!pointer_.IsMoving()) return timeout;
    return timeout < 0 ? kMotionTickMs : std::min(timeout, kMotionTickMs);
}

// Without pads SDL does the waiting. With pads the queue is polled at intervals of at most
// kGamepadPollMs. The poll comes before the time check, so a timeout of 0 still looks once.
bool PointerInput::WaitEvent(SDL_Event& e, int timeout) const {
    if (pads_.empty()) return timeout < 0 ? SDL_WaitEvent(&e) != 0 : SDL_WaitEventTimeout(&e, timeout) != 0;
    Uint64 start = SDL_GetTicks64();
    for (;;) {
        if (SDL_PollEvent(&e)) return true;
        Uint64 waited = SDL_GetTicks64() - start;
        if (timeout >= 0 && waited >= static_cast<Uint64>(timeout)) return false;
        Uint64 slice = static_cast<Uint64>(kGamepadPollMs);
        // Cannot wrap below zero, since the check above has returned once waited reaches timeout.
        // With a timeout of 10 and 7 waited, the sleep is at most 3.
        if (timeout >= 0) slice = std::min(slice, static_cast<Uint64>(timeout) - waited);
        SDL_Delay(static_cast<Uint32>(slice));
    }
}

void PointerInput::Added(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) {
        std::fprintf(stderr, "swishmo: cannot open gamepad %d: %s\n", deviceIndex, SDL_GetError());
        return;
    }
    // The added event carries a device index, while removal, axis and button events carry the
    // instance id. Pads are therefore stored under the instance id.
    SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    Pad& pad = PadFor(id);
    if (pad.controller) {
        SDL_GameControllerClose(controller);  // already open: drop the second reference
    } else {
        pad.controller = controller;
    }
}

// The controller pointer is copied out before the entry is erased, and the entry goes before
// Drive, which then finds no pad and sets stick and d-pad to zero. An unknown id is ignored.
void PointerInput::Removed(SDL_JoystickID id, long long now) {
    auto found = pads_.find(id);
    if (found == pads_.end()) return;
    SDL_GameController* controller = found->second.controller;
    pads_.erase(found);
    // A touch held by this pad ends where the pointer is.
    pointer_.DropHolder(id, now);
    if (active_ == id) {
        active_ = -1;
        Drive(now);
    }
    if (controller) SDL_GameControllerClose(controller);
}

// Creates an empty entry for an id not seen before. Its controller may be null, which is why the
// closing code checks for that.
PointerInput::Pad& PointerInput::PadFor(SDL_JoystickID id) { return pads_[id]; }

// Hands the pointer the whole state of the active pad, or zeros when there is none or the
// application is in the background. Other pads only update their entries, which count once
// Activate picks them.
void PointerInput::Drive(long long now) {
    auto found = pads_.find(active_);
    if (!host_.IsForeground() || found == pads_.end()) {
        pointer_.SetPadDirection(DigitalDirection(), now);
        pointer_.SetStick(0.0, 0.0, now);
        return;
    }
    pointer_.SetPadDirection(found->second.dpad, now);
    pointer_.SetStick(found->second.stickX, found->second.stickY, now);
}

void PointerInput::MoveToMouse(int x, int y) {
    int formX = 0, formY = 0;
    host_.MouseToForm(x, y, formX, formY);
    pointer_.MoveTo(formX, formY);
}

void PointerInput::MoveToFinger(float fx, float fy) {
    int formX = 0, formY = 0;
    // SDL gives finger positions as fractions of the window, not pixels, hence a conversion
    // separate from the mouse's.
    host_.FingerToForm(fx, fy, formX, formY);
    pointer_.MoveTo(formX, formY);
}

// Returns without driving when the pad is already active, so a caller that has changed that pad's
// state must call Drive itself.
void PointerInput::Activate(SDL_JoystickID id, long long now) {
    if (active_ == id) return;
    active_ = id;
    Drive(now);
}

// Each event carries one axis, so the other is remembered in the pad and both are judged together:
// 0.6 and 0.8 make a length of 1.0. The state is stored even for an inactive pad or in the
// background. Axes other than the left stick's are ignored.
void PointerInput::Axis(const SDL_ControllerAxisEvent& a, long long now) {
    Pad& pad = PadFor(a.which);
    if (a.axis == SDL_CONTROLLER_AXIS_LEFTX) {
        pad.stickX = AxisValue(a.value);
    } else if (a.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        pad.stickY = AxisValue(a.value);
    } else {
        return;
    }
    bool deflected = VirtualPointer::StickResponse(std::hypot(pad.stickX, pad.stickY)) > 0.0;
    if (active_ != a.which) {
        // Another pad takes over only when its stick is really pushed, not when it drifts at rest.
        if (deflected && host_.IsForeground()) Activate(a.which, now);
        return;
    }
    // The active pad passes on every change, including the return to the centre that stops the
    // pointer.
    Drive(now);
}

void PointerInput::Button(const SDL_ControllerButtonEvent& b, long long now) {
    // Only presses are cut off in the background. Releases go on to the switch, so a held touch or
    // d-pad direction does not stay stuck.
    bool pressed = b.state == SDL_PRESSED;
    if (pressed && !host_.IsForeground()) {
        // In the background a press only asks for the focus back; the game goes on when it comes.
        host_.RequestFocus();
        return;
    }
    Pad& pad = PadFor(b.which);
    if (pressed) Activate(b.which, now);
    switch (b.button) {
        // The pad's id names the holder, so Removed can drop the hold of just this pad.
        case SDL_CONTROLLER_BUTTON_A: pointer_.Hold(b.which, pressed, now); break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: {
            SDL_GameControllerButton button = static_cast<SDL_GameControllerButton>(b.button);
            int& component = (button == SDL_CONTROLLER_BUTTON_DPAD_UP || button == SDL_CONTROLLER_BUTTON_DPAD_DOWN)
                                 ? pad.dpad.y
                                 : pad.dpad.x;
            int sign = (button == SDL_CONTROLLER_BUTTON_DPAD_UP || button == SDL_CONTROLLER_BUTTON_DPAD_LEFT) ? -1 : 1;
            // The last press on an axis wins, and a release clears only its own direction. Left,
            // then right, then releasing left keeps +1; releasing right then gives 0.
            if (pressed) {
                component = sign;
            } else if (component == sign) {
                component = 0;
            }
            if (active_ == b.which) Drive(now);
            break;
        }
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            if (host_.IsForeground()) host_.Key(Ui::KEY_SIDE_UP, pressed);
            break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            if (host_.IsForeground()) host_.Key(Ui::KEY_SIDE_DOWN, pressed);
            break;
        case SDL_CONTROLLER_BUTTON_BACK:
            if (pressed) host_.ToggleMute();
            break;
        default: break;
    }
}

// The release of a key goes where its press went, and keysHeld_ remembers which that was. Ctrl+W
// goes to the program without setting a bit, so the release of W goes there too, even if Ctrl is
// already up.
bool PointerInput::KeyEvent(const SDL_KeyboardEvent& k, long long now) {
    unsigned bit = KeyBit(k.keysym.scancode);
    if (!bit) return false;
    bool pressed = k.type == SDL_KEYDOWN;
    if (pressed) {
        // A repeat is swallowed only if the first press was taken here; otherwise the program gets
        // it as well.
        if (k.repeat) return (keysHeld_ & bit) != 0;
        // With Ctrl, Alt or a system key these are ordinary keys for the program.
        if (k.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return false;
        if (keysHeld_ & bit) return true;
        keysHeld_ |= bit;
    } else {
        if (!(keysHeld_ & bit)) return false;  // its press went to the program
        keysHeld_ &= ~bit;
    }
    if (bit == kSpace) {
        // The keyboard has a holder id of its own, so its hold is told apart from those of the
        // pads.
        pointer_.Hold(kKeyboardHolder, pressed, now);
    } else {
        pointer_.SetKeyDirection(KeyDirection(keysHeld_), now);
    }
    return true;
}

}  // namespace detail
}  // namespace App
}  // namespace Host
