// SDL events into the pointer input: the keyboard's pointer keys by scancode, Space as the finger,
// keys that stay the program's, gamepad buttons (finger, volume, mute), the background rule, and the
// mouse taking over from the pointer.

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InputSupport.h"
#include "app/PointerInput.h"

using Host::App::detail::PointerInput;
using inputtest::FakeHost;

namespace {

SDL_Event KeyEvent(SDL_Scancode code, bool down, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event PadButton(SDL_JoystickID pad, SDL_GameControllerButton button, bool down) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = pad;
    e.cbutton.button = static_cast<Uint8>(button);
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

SDL_Event PadAxis(SDL_JoystickID pad, SDL_GameControllerAxis axis, Sint16 value) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = pad;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = value;
    return e;
}

SDL_Event MouseMotion(int x, int y, int xrel, int yrel, Uint32 state = 0) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    e.motion.state = state;
    return e;
}

class PointerInputTest : public ::testing::Test {
protected:
    /// Handles e at time now and updates, as the loop does after a batch of events.
    bool Feed(const SDL_Event& e, long long now) {
        bool taken = input.Handle(e, now);
        input.Update(now);
        return taken;
    }
    void Tick(long long from, long long to) {
        for (long long t = from; t <= to; t += 10) input.Update(t);
    }
    int X() const { return input.Pointer().X(); }
    int Y() const { return input.Pointer().Y(); }

    FakeHost host;
    PointerInput input{host, nullptr};
};

TEST_F(PointerInputTest, PointerKeysMoveByPositionAndTheirReleaseStops) {
    struct Case {
        SDL_Scancode key;
        int dx, dy;
    };
    const Case cases[] = {
        {SDL_SCANCODE_W, 0, -1},    {SDL_SCANCODE_A, -1, 0},    {SDL_SCANCODE_S, 0, 1},     {SDL_SCANCODE_D, 1, 0},
        {SDL_SCANCODE_KP_8, 0, -1}, {SDL_SCANCODE_KP_4, -1, 0}, {SDL_SCANCODE_KP_2, 0, 1}, {SDL_SCANCODE_KP_6, 1, 0},
    };
    long long t = 0;
    input.Update(t);
    for (const Case& c : cases) {
        int x0 = X(), y0 = Y();
        EXPECT_TRUE(Feed(KeyEvent(c.key, true), t)) << SDL_GetScancodeName(c.key);
        EXPECT_EQ(input.LimitWait(-1), PointerInput::kMotionTickMs);
        EXPECT_TRUE(Feed(KeyEvent(c.key, true, KMOD_NONE, true), t + 50));  // auto-repeat: still the pointer's
        Tick(t, t + 200);
        EXPECT_TRUE(Feed(KeyEvent(c.key, false), t + 200));
        int x1 = X(), y1 = Y();
        EXPECT_EQ((x1 > x0) - (x1 < x0), c.dx) << SDL_GetScancodeName(c.key);
        EXPECT_EQ((y1 > y0) - (y1 < y0), c.dy) << SDL_GetScancodeName(c.key);
        Tick(t + 200, t + 400);
        EXPECT_EQ(X(), x1);
        EXPECT_EQ(Y(), y1);
        EXPECT_EQ(input.LimitWait(-1), -1);  // nothing held: the loop may sleep
        EXPECT_EQ(input.LimitWait(3), 3);
        t += 1000;
    }
    EXPECT_TRUE(input.Pointer().IsInUse());
    EXPECT_TRUE(host.journal.empty());  // moving with no finger down touches nothing
}

TEST_F(PointerInputTest, SpaceHeldIsTheFingerAndOtherKeysStayThePrograms) {
    input.Update(0);
    EXPECT_TRUE(Feed(KeyEvent(SDL_SCANCODE_SPACE, true), 0));
    EXPECT_TRUE(Feed(KeyEvent(SDL_SCANCODE_SPACE, true, KMOD_NONE, true), 30));
    EXPECT_TRUE(Feed(KeyEvent(SDL_SCANCODE_D, true), 100));
    Tick(100, 300);
    EXPECT_TRUE(Feed(KeyEvent(SDL_SCANCODE_D, false), 300));
    EXPECT_TRUE(Feed(KeyEvent(SDL_SCANCODE_SPACE, false), 300));
    std::vector<std::string> touches = host.journal;
    ASSERT_GE(touches.size(), 3u);
    EXPECT_EQ(touches.front(), "press 400,240");
    EXPECT_EQ(touches.back(), "release " + std::to_string(X()) + ",240");
    EXPECT_GT(X(), 400);

    // The volume keys, Return and a pointer key with Ctrl go on to the program; so does the release of
    // a key whose press did.
    for (SDL_Scancode key : {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_PAGEUP, SDL_SCANCODE_PAGEDOWN,
                             SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_MINUS, SDL_SCANCODE_RETURN,
                             SDL_SCANCODE_M}) {
        EXPECT_FALSE(Feed(KeyEvent(key, true), 400)) << SDL_GetScancodeName(key);
        EXPECT_FALSE(Feed(KeyEvent(key, false), 400)) << SDL_GetScancodeName(key);
    }
    EXPECT_FALSE(Feed(KeyEvent(SDL_SCANCODE_W, true, KMOD_LCTRL), 500));
    EXPECT_FALSE(Feed(KeyEvent(SDL_SCANCODE_W, false), 500));
    EXPECT_FALSE(input.Pointer().IsMoving());
}

TEST_F(PointerInputTest, GamepadButtonsAreTheFingerTheVolumeAndMute) {
    const SDL_JoystickID pad = 5;
    input.Update(0);
    Feed(PadButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true), 0);
    Feed(PadButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false), 10);
    Feed(PadButton(pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true), 20);
    Feed(PadButton(pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false), 30);
    Feed(PadButton(pad, SDL_CONTROLLER_BUTTON_BACK, true), 40);
    Feed(PadButton(pad, SDL_CONTROLLER_BUTTON_BACK, false), 50);
    Feed(PadButton(pad, SDL_CONTROLLER_BUTTON_A, true), 60);
    Feed(PadButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, true), 60);
    Tick(60, 200);
    Feed(PadButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, false), 200);
    Feed(PadButton(pad, SDL_CONTROLLER_BUTTON_A, false), 200);
    std::vector<std::string> expected = {"key down 1", "key up 1", "key down 2", "key up 2", "mute", "press 400,240"};
    ASSERT_GE(host.journal.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(host.journal.begin(), host.journal.begin() + expected.size()), expected);
    EXPECT_EQ(host.journal.back(), "release 400," + std::to_string(Y()));
    EXPECT_LT(Y(), 240);
}

TEST_F(PointerInputTest, InTheBackgroundAPadPressAsksForTheFocusAndNothingElse) {
    const SDL_JoystickID pad = 2;
    input.Update(0);
    Feed(PadButton(pad, SDL_CONTROLLER_BUTTON_B, true), 0);  // the pad in use
    Feed(PadButton(pad, SDL_CONTROLLER_BUTTON_B, false), 0);
    Feed(KeyEvent(SDL_SCANCODE_A, true), 0);  // held as the focus goes: its release may never come
    host.foreground = false;
    input.Update(10);
    EXPECT_FALSE(input.Pointer().IsMoving());
    int x = X();
    for (SDL_GameControllerButton b : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                       SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_DPAD_LEFT}) {
        EXPECT_TRUE(Feed(PadButton(pad, b, true), 20));
        EXPECT_TRUE(Feed(PadButton(pad, b, false), 30));
    }
    EXPECT_TRUE(Feed(PadAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32767), 40));
    Tick(40, 400);
    EXPECT_EQ(X(), x);
    EXPECT_EQ(host.journal, (std::vector<std::string>{"focus", "focus", "focus", "focus"}));

    // Back in the foreground the stick still held drives again.
    host.foreground = true;
    input.Update(400);
    Tick(400, 600);
    EXPECT_LT(X(), x);
}

TEST_F(PointerInputTest, TheMouseHidesThePointerExceptDuringThePointersTouch) {
    input.Update(0);
    Feed(KeyEvent(SDL_SCANCODE_D, true), 0);
    Feed(KeyEvent(SDL_SCANCODE_D, false), 100);
    EXPECT_TRUE(input.Pointer().IsInUse());
    EXPECT_FALSE(Feed(MouseMotion(300, 200, 0, 0), 110));  // no real motion (a window crossing)
    EXPECT_TRUE(input.Pointer().IsInUse());
    EXPECT_FALSE(Feed(MouseMotion(300, 200, 3, 1), 120));
    EXPECT_FALSE(input.Pointer().IsInUse());
    EXPECT_EQ(X(), 300);  // the pointer goes on from where the mouse was
    EXPECT_EQ(Y(), 200);

    Feed(KeyEvent(SDL_SCANCODE_SPACE, true), 200);
    EXPECT_TRUE(input.Pointer().IsInUse());
    // During the pointer's touch the mouse's events are held back, or its release would end that touch.
    EXPECT_TRUE(Feed(MouseMotion(10, 10, -5, -5, SDL_BUTTON_LMASK), 210));
    SDL_Event up;
    SDL_zero(up);
    up.type = SDL_MOUSEBUTTONUP;
    up.button.button = SDL_BUTTON_LEFT;
    EXPECT_TRUE(Feed(up, 220));
    EXPECT_TRUE(input.Pointer().IsInUse());
    Feed(KeyEvent(SDL_SCANCODE_SPACE, false), 230);
    EXPECT_EQ(host.journal, (std::vector<std::string>{"press 300,200", "release 300,200"}));

    SDL_Event finger;
    SDL_zero(finger);
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.25f;
    EXPECT_FALSE(Feed(finger, 300));
    EXPECT_FALSE(input.Pointer().IsInUse());
    EXPECT_EQ(X(), 400);
    EXPECT_EQ(Y(), 120);
}

TEST_F(PointerInputTest, ThePointerTakesOverFromTheMouseWhereItIsOnTheForm) {
    // A 1600x960 window: window (600, 400) is form (300, 200).
    host.windowScale = 2;
    Feed(MouseMotion(600, 400, 4, 2), 0);
    Feed(KeyEvent(SDL_SCANCODE_SPACE, true), 100);
    Feed(KeyEvent(SDL_SCANCODE_SPACE, false), 150);
    EXPECT_EQ(host.journal, (std::vector<std::string>{"press 300,200", "release 300,200"}));
}

TEST_F(PointerInputTest, ARemovedPadsTouchEndsAndStrayEventsAreHarmless) {
    SDL_Event removed;
    SDL_zero(removed);
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = 42;
    EXPECT_TRUE(Feed(removed, 0));  // never seen
    EXPECT_TRUE(Feed(PadAxis(42, SDL_CONTROLLER_AXIS_RIGHTX, 32767), 10));  // not a pointer axis
    EXPECT_FALSE(input.Pointer().IsMoving());
    EXPECT_TRUE(Feed(removed, 20));
    EXPECT_EQ(input.GamepadCount(), 0);
    EXPECT_TRUE(host.journal.empty());

    // Unplugged while its button holds the finger and its stick moves the pointer: no release of the
    // button ever comes, the touch ends where the pointer is and the pointer stops.
    Feed(PadButton(7, SDL_CONTROLLER_BUTTON_A, true), 100);
    Feed(PadAxis(7, SDL_CONTROLLER_AXIS_LEFTX, -32767), 100);
    Tick(100, 200);
    removed.cdevice.which = 7;
    EXPECT_TRUE(Feed(removed, 200));
    EXPECT_FALSE(input.Pointer().IsMoving());
    EXPECT_FALSE(host.touchDown);
    ASSERT_FALSE(host.journal.empty());
    EXPECT_EQ(host.journal.front(), "press 400,240");
    EXPECT_EQ(host.journal.back(), "release " + std::to_string(X()) + ",240");
    EXPECT_LT(X(), 400);
}

}  // namespace
