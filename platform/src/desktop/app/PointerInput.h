// Gamepads (SDL's game controller API, plugged in before or during play) and the keyboard's pointer
// keys, turned into the virtual pointer's motion and finger, volume keys and mute. Also hides the
// pointer when the mouse or a finger is used. Depends on SDL2 and app/VirtualPointer.h.
#pragma once

#include <SDL.h>

#include <map>

#include "Host/Ui.h"
#include "app/VirtualPointer.h"

namespace Host {
namespace App {
namespace detail {

class AppRuntime;
class Overlay;

/// Where a window position lies on the form: the window's letterbox and output scale.
class FormMapping {
public:
    virtual ~FormMapping() = default;
    /// A mouse position in window coordinates.
    virtual void MouseToForm(int x, int y, int& formX, int& formY) const = 0;
    /// A finger position as fractions of the window.
    virtual void FingerToForm(float fx, float fy, int& formX, int& formY) const = 0;
};

/// What the pointer input acts on: the application's touch and keys, focus, the sound output, and
/// where the mouse and fingers are on the form.
class PointerHost : public TouchTarget, public FormMapping {
public:
    virtual void Key(Ui::KeyCode keyCode, bool pressed) = 0;
    virtual bool IsForeground() const = 0;
    virtual void ToggleMute() = 0;
    /// Asks the window system to bring the window back and give it the focus (it may refuse).
    virtual void RequestFocus() = 0;
};

/// PointerHost on the running application and its SDL window.
class RuntimePointerHost : public PointerHost {
public:
    RuntimePointerHost(AppRuntime& runtime, SDL_Window* window, const FormMapping& mapping)
        : runtime_(runtime), window_(window), mapping_(mapping) {}
    void TouchPress(int x, int y) override;
    void TouchMove(int x, int y) override;
    void TouchRelease(int x, int y) override;
    bool IsTouchDown() const override;
    void Key(Ui::KeyCode keyCode, bool pressed) override;
    bool IsForeground() const override;
    void ToggleMute() override;
    void RequestFocus() override;
    void MouseToForm(int x, int y, int& formX, int& formY) const override {
        mapping_.MouseToForm(x, y, formX, formY);
    }
    void FingerToForm(float fx, float fy, int& formX, int& formY) const override {
        mapping_.FingerToForm(fx, fy, formX, formY);
    }

private:
    AppRuntime& runtime_;
    SDL_Window* window_;
    const FormMapping& mapping_;
};

class PointerInput {
public:
    /// The keyboard's holder number for the pointer's finger; gamepads hold it by their instance ids.
    static constexpr int kKeyboardHolder = -1;
    /// How often the loop wakes up to move the pointer while input holds it moving (ms).
    static constexpr int kMotionTickMs = 10;
    /// How often events are polled while a gamepad is open (ms); see WaitEvent.
    static constexpr int kGamepadPollMs = 10;

    /// overlay (may be null) draws the pointer's ring from now until this object goes.
    PointerInput(PointerHost& host, Overlay* overlay);
    ~PointerInput();
    PointerInput(const PointerInput&) = delete;
    PointerInput& operator=(const PointerInput&) = delete;

    /// Takes one event. True when it was the pointer's (a gamepad's, a pointer key, or a mouse or finger
    /// event during the pointer's own touch) and must go no further.
    bool Handle(const SDL_Event& e, long long now);
    /// Call after each batch of events: moves the pointer for the time passed, and follows focus
    /// changes (in the background, held motion stops and gamepad presses ask for the focus instead).
    void Update(long long now);
    /// The loop's wait (ms, -1 for ever) shortened so that a moving pointer keeps moving.
    int LimitWait(int timeout) const;
    /// Waits up to timeout ms (-1: for ever) for an event; false when none came. While a gamepad is
    /// open SDL's own wait checks every millisecond (about 4% of a core on an idle window); this polls
    /// every kGamepadPollMs instead, and still returns at the timeout.
    bool WaitEvent(SDL_Event& e, int timeout) const;

    const VirtualPointer& Pointer() const { return pointer_; }
    int GamepadCount() const { return static_cast<int>(pads_.size()); }

private:
    struct Pad {
        SDL_GameController* controller = nullptr;
        DigitalDirection dpad;
        double stickX = 0.0;
        double stickY = 0.0;
    };

    void Added(int deviceIndex);
    void Removed(SDL_JoystickID id, long long now);
    void Axis(const SDL_ControllerAxisEvent& a, long long now);
    void Button(const SDL_ControllerButtonEvent& b, long long now);
    bool KeyEvent(const SDL_KeyboardEvent& k, long long now);
    // The pointer goes on from where the mouse or a finger is on the form.
    void MoveToMouse(int x, int y);
    void MoveToFinger(float fx, float fy);
    Pad& PadFor(SDL_JoystickID id);
    /// Gives the pointer the driving gamepad's stick and d-pad (nothing in the background).
    void Drive(long long now);
    void Activate(SDL_JoystickID id, long long now);

    PointerHost& host_;
    Overlay* overlay_;
    VirtualPointer pointer_;
    std::map<SDL_JoystickID, Pad> pads_;
    SDL_JoystickID active_ = -1;  // the gamepad used last, which drives the pointer
    unsigned keysHeld_ = 0;       // pointer keys held, one bit per direction key
    bool foreground_ = true;
};

}  // namespace detail
}  // namespace App
}  // namespace Host
