// The virtual pointer on its own: speeds on real time whatever the update rate, the dead zone and the
// response curve, held directions' ramp, the edges, and the finger's touches with several holders.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "InputSupport.h"
#include "app/VirtualPointer.h"

using Host::App::detail::DigitalDirection;
using Host::App::detail::VirtualPointer;
using inputtest::FakeHost;

namespace {

/// Updates the pointer every step ms from from to to.
void UpdateFor(VirtualPointer& pointer, long long from, long long to, long long step) {
    for (long long t = from; t < to; t += step) pointer.Update(t);
    pointer.Update(to);
}

TEST(StickResponse, DeadZoneThenSquareCurve) {
    struct Case {
        double deflection, speed;
    };
    const Case cases[] = {
        {0.0, 0.0}, {0.19, 0.0}, {0.2, 0.0},  // at rest and drifting
        {0.6, 0.25},                          // halfway past the dead zone: a quarter of full speed
        {1.0, 1.0}, {1.5, 1.0},               // full tilt, and past it
        {-0.5, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(VirtualPointer::StickResponse(c.deflection), c.speed, 1e-12) << "deflection " << c.deflection;
    }
    double previous = 0.0;
    for (double d = 0.2; d <= 1.0; d += 0.01) {
        double speed = VirtualPointer::StickResponse(d);
        EXPECT_GE(speed, previous) << "deflection " << d;
        previous = speed;
    }
}

TEST(VirtualPointerMotion, FullTiltSweepsTheWidthInOneSecond) {
    FakeHost host;
    VirtualPointer pointer(host);
    pointer.MoveTo(0, 100);
    pointer.Update(0);
    pointer.SetStick(1.0, 0.0, 0);
    UpdateFor(pointer, 0, 500, 10);
    EXPECT_NEAR(pointer.ExactX(), 400.0, 1e-9);
    UpdateFor(pointer, 500, 1000, 10);
    EXPECT_EQ(pointer.X(), 799);  // and no further: the right edge
    EXPECT_EQ(pointer.Y(), 100);
}

TEST(VirtualPointerMotion, DistancesDependOnTimeNotOnHowOftenItIsUpdated) {
    // From x = 0, for 1000 ms: a held key ramps from 15% to full speed over 500 ms
    // (0.8 px/ms * (500 * (0.15 + 1) / 2 + 500) = 630 px); a stick at 0.6 moves at a quarter speed.
    struct Input {
        const char* name;
        bool key;
        double stick;
        double expected;
    };
    const Input inputs[] = {{"held key", true, 0.0, 630.0}, {"stick at 0.6", false, 0.6, 200.0}};
    const long long steps[] = {1, 7, 10, 34, 100};
    for (const Input& input : inputs) {
        for (long long step : steps) {
            FakeHost host;
            VirtualPointer pointer(host);
            pointer.MoveTo(0, 0);
            pointer.Update(0);
            if (input.key) {
                pointer.SetKeyDirection(DigitalDirection{1, 0}, 0);
            } else {
                pointer.SetStick(input.stick, 0.0, 0);
            }
            UpdateFor(pointer, 0, 1000, step);
            EXPECT_NEAR(pointer.ExactX(), input.expected, 1e-6) << input.name << ", updated every " << step << " ms";
        }
    }
}

TEST(VirtualPointerMotion, DiagonalsAndCombinedInputAreNoFaster) {
    FakeHost host;
    VirtualPointer straight(host), diagonal(host), both(host);
    for (VirtualPointer* p : {&straight, &diagonal, &both}) {
        p->MoveTo(0, 0);
        p->Update(0);
    }
    straight.SetKeyDirection(DigitalDirection{1, 0}, 0);
    diagonal.SetKeyDirection(DigitalDirection{1, 1}, 0);
    both.SetKeyDirection(DigitalDirection{1, 0}, 0);
    both.SetStick(1.0, 0.0, 0);
    UpdateFor(straight, 0, 200, 10);
    UpdateFor(diagonal, 0, 200, 10);
    UpdateFor(both, 0, 200, 10);
    double d = straight.ExactX();
    EXPECT_NEAR(d, 51.2, 1e-6);  // 0.8 * 200 ms * (0.15 + 0.49) / 2
    EXPECT_NEAR(std::hypot(diagonal.ExactX(), diagonal.ExactY()), d, 1e-6);
    EXPECT_NEAR(diagonal.ExactX(), diagonal.ExactY(), 1e-9);
    EXPECT_NEAR(both.ExactX(), 160.0, 1e-6);  // a key and a full stick: still 800 px/s
}

TEST(VirtualPointerMotion, DeadZoneStillnessStallsAndEdges) {
    FakeHost host;
    VirtualPointer pointer(host);
    pointer.Update(0);
    pointer.SetStick(0.1, -0.12, 0);  // a resting stick's drift
    EXPECT_FALSE(pointer.IsMoving());
    EXPECT_FALSE(pointer.IsInUse());
    UpdateFor(pointer, 0, 1000, 10);
    EXPECT_EQ(pointer.X(), 400);
    EXPECT_EQ(pointer.Y(), 240);

    // A loop that stalled for five seconds moves the pointer as for 100 ms, not across the screen.
    pointer.SetStick(1.0, 0.0, 1000);
    EXPECT_TRUE(pointer.IsMoving());
    EXPECT_TRUE(pointer.IsInUse());
    pointer.Update(6000);
    EXPECT_EQ(pointer.X(), 480);

    // Up and left into the corner, then down and right into the other one.
    pointer.SetStick(-1.0, -1.0, 6000);
    UpdateFor(pointer, 6000, 8000, 10);
    EXPECT_EQ(pointer.X(), 0);
    EXPECT_EQ(pointer.Y(), 0);
    pointer.SetStick(1.0, 1.0, 8000);
    UpdateFor(pointer, 8000, 10000, 10);
    EXPECT_EQ(pointer.X(), 799);
    EXPECT_EQ(pointer.Y(), 479);
    pointer.ClearMotion(10000);
    EXPECT_FALSE(pointer.IsMoving());
}

TEST(VirtualPointerFinger, PressMovesAndReleaseAtThePointersPixel) {
    FakeHost host;
    VirtualPointer pointer(host);
    pointer.MoveTo(100, 200);
    pointer.Update(0);
    pointer.Hold(-1, true, 0);
    EXPECT_TRUE(pointer.OwnsTouch());
    pointer.SetStick(0.28, 0.0, 0);  // 0.01 of full speed: 8 px/s, one pixel every 125 ms
    UpdateFor(pointer, 0, 300, 7);         // moves are sent only when the pixel changes
    pointer.Hold(-1, false, 300);
    EXPECT_FALSE(pointer.OwnsTouch());
    EXPECT_EQ(host.journal, (std::vector<std::string>{"press 100,200", "move 101,200", "move 102,200", "release 102,200"}));
}

TEST(VirtualPointerFinger, DownWhileAnyHolderHoldsAndNeverOverAnotherTouch) {
    FakeHost host;
    VirtualPointer pointer(host);
    pointer.Update(0);
    pointer.Hold(-1, true, 0);
    pointer.Hold(7, true, 10);  // a gamepad joins: no second press
    pointer.Hold(-1, false, 20);
    EXPECT_TRUE(pointer.OwnsTouch());
    pointer.DropHolder(3, 30);  // never held: nothing
    pointer.DropHolder(7, 40);  // unplugged while holding: the touch ends
    EXPECT_EQ(host.journal, (std::vector<std::string>{"press 400,240", "release 400,240"}));

    // A mouse's touch is down: the pointer's finger neither presses nor, later, releases it.
    host.journal.clear();
    host.touchDown = true;
    pointer.Hold(-1, true, 50);
    EXPECT_FALSE(pointer.OwnsTouch());
    pointer.Hold(-1, false, 60);
    EXPECT_TRUE(host.journal.empty());
    EXPECT_TRUE(host.touchDown);

    // While the pointer holds its touch, following the mouse does not move it.
    host.touchDown = false;
    pointer.Hold(-1, true, 70);
    pointer.MoveTo(10, 10);
    pointer.Hold(-1, false, 80);
    EXPECT_EQ(host.journal, (std::vector<std::string>{"press 400,240", "release 400,240"}));
}

}  // namespace
