// A pointer moved by held directions (keys, d-pads) and analogue sticks, whose "finger" held by a key or
// a button becomes the one touch a mouse or a finger makes. Pure logic on millisecond ticks, no SDL:
// the window loop feeds it input and time. Depends on graphics/OutputScale.h for the form's size.
#pragma once

#include <set>

#include "graphics/OutputScale.h"

namespace Host {
namespace App {
namespace detail {

/// Where the pointer's touches go (the running application).
class TouchTarget {
public:
    virtual ~TouchTarget();
    virtual void TouchPress(int x, int y) = 0;
    virtual void TouchMove(int x, int y) = 0;
    virtual void TouchRelease(int x, int y) = 0;
    /// True while some touch is down, ours or a mouse's or a finger's.
    virtual bool IsTouchDown() const = 0;
};

/// One source of held directions: each component -1, 0 or 1.
struct DigitalDirection {
    int x = 0;
    int y = 0;
    bool IsHeld() const { return x != 0 || y != 0; }
};

class VirtualPointer {
public:
    static constexpr int kWidth = Graphics::detail::kFormWidth;
    static constexpr int kHeight = Graphics::detail::kFormHeight;
    /// Form pixels per second at full tilt: one sweep across the 800-pixel form in a second.
    static constexpr double kMaxSpeed = 800.0;
    /// Stick deflections (0..1 of full tilt) below this do nothing: a resting stick drifts.
    static constexpr double kDeadZone = 0.2;
    /// A held direction starts at this fraction of full speed, for fine steps...
    static constexpr double kDigitalStartSpeed = 0.15;
    /// ...and reaches full speed after being held this long (ms).
    static constexpr double kDigitalRampMs = 500.0;
    /// Longer gaps between updates count as this long, so a stalled loop does not fling the pointer.
    static constexpr long long kMaxStepMs = 100;

    explicit VirtualPointer(TouchTarget& target);

    /// Speed (0..1 of full) for a stick deflection of the given length (0..1, clamped): zero inside the
    /// dead zone, then rising with the square of the deflection past it for fine aim near the centre.
    static double StickResponse(double deflection);

    /// Moves the pointer for the time since the last update under the input held then, and sends a
    /// touch move when the finger is down and the pointer reached another pixel. Call before every
    /// change of input and regularly while IsMoving().
    void Update(long long now);

    /// The held directions of the keyboard and of the gamepad that drives the pointer.
    void SetKeyDirection(const DigitalDirection& direction, long long now);
    void SetPadDirection(const DigitalDirection& direction, long long now);
    /// The driving gamepad's stick, each axis -1..1 (y down).
    void SetStick(double x, double y, long long now);

    /// A holder (the keyboard, one gamepad) puts the finger down or lets it go. The finger is down
    /// while any holder holds it; the touch starts where the pointer is, unless another touch is
    /// already down, and ends where the pointer is when the last holder lets go.
    void Hold(int holder, bool held, long long now);
    /// Forgets a holder that went away (a gamepad unplugged), ending the touch if it was the last.
    void DropHolder(int holder, long long now);
    /// Lets go of all held directions and sticks (focus lost: their releases may never arrive).
    void ClearMotion(long long now);

    /// Puts the pointer at (x, y) without a touch move (it follows the mouse while the mouse is used).
    void MoveTo(int x, int y);

    /// True while held input moves the pointer: the loop then has to wake up to update it.
    bool IsMoving() const;
    /// True from its first use until the mouse or a finger takes over (SetInUse(false)).
    bool IsInUse() const { return inUse_; }
    void SetInUse(bool inUse) { inUse_ = inUse; }
    /// True while the pointer's finger holds the application's touch.
    bool OwnsTouch() const { return ownsTouch_; }
    int X() const;
    int Y() const;
    double ExactX() const { return x_; }
    double ExactY() const { return y_; }

private:
    /// The keyboard's and the gamepad's held directions together (opposite ones cancel).
    DigitalDirection Digital() const;
    void Advance(long long now);
    void DigitalChanged(bool wasHeld, long long now);
    void UpdateFinger();

    TouchTarget& target_;
    double x_ = kWidth / 2;
    double y_ = kHeight / 2;
    bool inUse_ = false;
    bool ownsTouch_ = false;
    int lastSentX_ = -1;
    int lastSentY_ = -1;
    long long last_ = 0;
    bool started_ = false;
    DigitalDirection keys_;
    DigitalDirection pad_;
    long long digitalSince_ = 0;
    double stickX_ = 0.0;
    double stickY_ = 0.0;
    std::set<int> holders_;
};

}  // namespace detail
}  // namespace App
}  // namespace Host
