// The virtual pointer's motion model and finger: held directions ramp from a slow start to full speed,
// sticks go through a dead zone and a square response curve, and the finger's touch is pressed, moved
// and released at the pointer's pixel.

#include "app/VirtualPointer.h"

#include <algorithm>
#include <cmath>

namespace Host {
namespace App {
namespace detail {

TouchTarget::~TouchTarget() = default;

namespace {

int Sign(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// The fraction of full speed a held direction reaches t ms after it started being held.
double Ramp(double t) {
    const double start = VirtualPointer::kDigitalStartSpeed;
    return std::min(1.0, start + (1.0 - start) * std::max(0.0, t) / VirtualPointer::kDigitalRampMs);
}

// The integral of Ramp over [t0, t1] (ms after the hold started): full-speed milliseconds covered.
double RampIntegral(double t0, double t1) {
    const double full = VirtualPointer::kDigitalRampMs;  // where the ramp reaches 1
    double total = 0.0;
    double rampEnd = std::min(t1, full);
    if (rampEnd > t0) total += (Ramp(t0) + Ramp(rampEnd)) / 2.0 * (rampEnd - t0);
    double flatStart = std::max(t0, full);
    if (t1 > flatStart) total += t1 - flatStart;
    return total;
}

}  // namespace

VirtualPointer::VirtualPointer(TouchTarget& target) : target_(target) {}

double VirtualPointer::StickResponse(double deflection) {
    double d = std::min(1.0, std::max(0.0, deflection));
    if (d <= kDeadZone) return 0.0;
    double t = (d - kDeadZone) / (1.0 - kDeadZone);
    return t * t;
}

DigitalDirection VirtualPointer::Digital() const {
    return DigitalDirection{Sign(keys_.x + pad_.x), Sign(keys_.y + pad_.y)};
}

int VirtualPointer::X() const { return static_cast<int>(std::floor(x_)); }
int VirtualPointer::Y() const { return static_cast<int>(std::floor(y_)); }

bool VirtualPointer::IsMoving() const {
    return Digital().IsHeld() || StickResponse(std::hypot(stickX_, stickY_)) > 0.0;
}

void VirtualPointer::Advance(long long now) {
    if (!started_) {
        started_ = true;
        last_ = now;
        return;
    }
    long long dt = std::min(now - last_, kMaxStepMs);
    last_ = std::max(last_, now);
    if (dt <= 0) return;

    double dx = 0.0, dy = 0.0;  // full-speed milliseconds along each axis
    DigitalDirection d = Digital();
    if (d.IsHeld()) {
        double length = std::hypot(d.x, d.y);  // diagonals are no faster than straight lines
        double t1 = static_cast<double>(now - digitalSince_);
        double covered = RampIntegral(t1 - static_cast<double>(dt), t1);
        dx += d.x / length * covered;
        dy += d.y / length * covered;
    }
    double deflection = std::hypot(stickX_, stickY_);
    double response = StickResponse(deflection);
    if (response > 0.0) {
        dx += stickX_ / deflection * response * static_cast<double>(dt);
        dy += stickY_ / deflection * response * static_cast<double>(dt);
    }
    // Keys and a stick together are no faster than either at full tilt.
    double length = std::hypot(dx, dy);
    double limit = static_cast<double>(dt);
    if (length > limit) {
        dx *= limit / length;
        dy *= limit / length;
    }
    x_ = std::min(static_cast<double>(kWidth - 1), std::max(0.0, x_ + dx * kMaxSpeed / 1000.0));
    y_ = std::min(static_cast<double>(kHeight - 1), std::max(0.0, y_ + dy * kMaxSpeed / 1000.0));
}

void VirtualPointer::Update(long long now) {
    Advance(now);
    if (ownsTouch_ && (X() != lastSentX_ || Y() != lastSentY_)) {
        lastSentX_ = X();
        lastSentY_ = Y();
        target_.TouchMove(lastSentX_, lastSentY_);
    }
}

void VirtualPointer::DigitalChanged(bool wasHeld, long long now) {
    bool held = Digital().IsHeld();
    if (held && !wasHeld) digitalSince_ = now;
    if (held) inUse_ = true;
}

void VirtualPointer::SetKeyDirection(const DigitalDirection& direction, long long now) {
    Update(now);
    bool wasHeld = Digital().IsHeld();
    keys_ = DigitalDirection{Sign(direction.x), Sign(direction.y)};
    DigitalChanged(wasHeld, now);
}

void VirtualPointer::SetPadDirection(const DigitalDirection& direction, long long now) {
    Update(now);
    bool wasHeld = Digital().IsHeld();
    pad_ = DigitalDirection{Sign(direction.x), Sign(direction.y)};
    DigitalChanged(wasHeld, now);
}

void VirtualPointer::SetStick(double x, double y, long long now) {
    Update(now);
    stickX_ = std::min(1.0, std::max(-1.0, x));
    stickY_ = std::min(1.0, std::max(-1.0, y));
    if (StickResponse(std::hypot(stickX_, stickY_)) > 0.0) inUse_ = true;
}

void VirtualPointer::ClearMotion(long long now) {
    Update(now);
    keys_ = DigitalDirection();
    pad_ = DigitalDirection();
    stickX_ = stickY_ = 0.0;
}

void VirtualPointer::MoveTo(int x, int y) {
    if (ownsTouch_) return;
    x_ = std::min(kWidth - 1, std::max(0, x));
    y_ = std::min(kHeight - 1, std::max(0, y));
}

void VirtualPointer::Hold(int holder, bool held, long long now) {
    Update(now);
    if (held) {
        holders_.insert(holder);
        inUse_ = true;
    } else {
        holders_.erase(holder);
    }
    UpdateFinger();
}

void VirtualPointer::DropHolder(int holder, long long now) {
    if (holders_.count(holder) == 0) return;
    Hold(holder, false, now);
}

void VirtualPointer::UpdateFinger() {
    if (!holders_.empty() && !ownsTouch_) {
        // Only the first holder presses: a mouse or a finger already down keeps its touch.
        if (holders_.size() == 1 && !target_.IsTouchDown()) {
            ownsTouch_ = true;
            lastSentX_ = X();
            lastSentY_ = Y();
            target_.TouchPress(lastSentX_, lastSentY_);
        }
    } else if (holders_.empty() && ownsTouch_) {
        ownsTouch_ = false;
        target_.TouchRelease(X(), Y());
    }
}

}  // namespace detail
}  // namespace App
}  // namespace Host
