// The game in the real window loop (SDL's dummy video driver), played with SDL's virtual joysticks
// opened as game controllers: the stick steers the pointer the way a player would (towards a target,
// slower when near), the south button is the finger. A throw from the waiting spot, the settings
// screen and a background choice, a pad unplugged while its button is held, and the background rule.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/AppRuntime.h"
#include "app/Form1.h"
#include "app/Swishmo2.h"
#include "app/WindowProbe.h"
#include "store/ScoreDbManager.h"

using namespace Host;
using namespace Host::App::detail;

namespace {

const long long kTestLimitMs = 30000;  // a script that has not finished by then has failed

/// A virtual gamepad with the standard layout: every controller button and axis, in SDL's order.
class VirtualPad {
public:
    bool Attach(const char* name) {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.name = name;
        int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) return false;
        joystick_ = SDL_JoystickOpen(index);
        if (!joystick_) return false;
        id_ = SDL_JoystickInstanceID(joystick_);
        return SDL_IsGameController(index) == SDL_TRUE;
    }
    void Detach() {
        if (!joystick_) return;
        int index = DeviceIndex();
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        if (index >= 0) SDL_JoystickDetachVirtual(index);
    }
    ~VirtualPad() { Detach(); }
    void Stick(double x, double y) {
        SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, Axis(x));
        SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, Axis(y));
    }
    void Button(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, button, down ? SDL_PRESSED : SDL_RELEASED);
    }
    bool IsAttached() const { return joystick_ != nullptr; }

private:
    static Sint16 Axis(double v) { return static_cast<Sint16>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32767)); }
    int DeviceIndex() const {
        for (int i = 0; i < SDL_NumJoysticks(); i++) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) return i;
        }
        return -1;
    }
    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
};

/// What the game showed when the script finished (the game is gone once the loop has ended).
struct Outcome {
    int shots = -1;
    bool clockRunning = false;
    int indexOfBg = -1;
    int screen = -1;
};

/// One step of a script: called on every pass of the loop until it says it is done.
using Step = std::function<bool(AppRuntime&, const VirtualPointer&)>;

// Mean grey level (0..255) of the form's back buffer, sampled every 8 pixels.
double MeanGrey(const Graphics::Bitmap& screen) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < screen.GetHeight(); y += 8) {
        for (int x = 0; x < screen.GetWidth(); x += 8) {
            uint32_t p = screen.GetPixel(x, y);
            sum += (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3.0;
            n++;
        }
    }
    return n ? sum / n : 0;
}

class GamepadWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/swishmo-pad-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        home_ = folder;
        setenv("SWISHMO_HOME_DIR", home_.c_str(), 1);
        // Held open over the run, so that pads attached before the loop starts stay attached.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override {
        SetWindowProbe(nullptr);
        pad.Detach();
        second.Detach();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    static SwishmoGame& Game() { return pForm1->game; }

    // ---- steps ----
    static Step Wait(long long ms) {
        auto until = std::make_shared<long long>(-1);
        return [ms, until](AppRuntime&, const VirtualPointer&) {
            long long now = SDL_GetTicks64();
            if (*until < 0) *until = now + ms;
            return now >= *until;
        };
    }
    /// Until the game has drawn frames (it has initialised and its frame timer runs).
    static Step Frames(int count) {
        return [count](AppRuntime& runtime, const VirtualPointer&) { return runtime.GetFramesDrawn() >= count; };
    }
    /// Pushes the pad's stick towards (x, y), less when near, and lets go of it there.
    Step SteerTo(VirtualPad& which, int x, int y) {
        return [&which, x, y](AppRuntime&, const VirtualPointer& pointer) {
            double dx = x - pointer.ExactX(), dy = y - pointer.ExactY();
            double distance = std::hypot(dx, dy);
            if (distance < 1.0) {
                which.Stick(0, 0);
                return true;
            }
            // The speed wanted (fraction of full), and the deflection that gives it past the dead zone.
            double speed = std::fmax(0.01, std::fmin(1.0, distance / 200.0));
            double deflection = VirtualPointer::kDeadZone + (1.0 - VirtualPointer::kDeadZone) * std::sqrt(speed);
            which.Stick(dx / distance * deflection, dy / distance * deflection);
            return false;
        };
    }
    Step Press(VirtualPad& which, SDL_GameControllerButton button, bool down) {
        return [&which, button, down](AppRuntime&, const VirtualPointer&) {
            which.Button(button, down);
            return true;
        };
    }
    static Step Do(std::function<void()> action) {
        return [action](AppRuntime&, const VirtualPointer&) {
            action();
            return true;
        };
    }
    /// Until the condition holds (it is checked after each pass; the script's time limit applies).
    static Step Until(std::function<bool()> condition) {
        return [condition](AppRuntime&, const VirtualPointer&) { return condition(); };
    }

    /// Runs the game in the window loop through the steps; false when they did not all finish in time.
    bool Play(std::vector<Step> steps) {
        size_t next = 0;
        long long start = SDL_GetTicks64();
        bool finished = false;
        // In the background the game draws nothing and the loop sleeps until an event: a timer's
        // event wakes it, so the steps go on.
        SDL_TimerID ticker = SDL_AddTimer(10, [](Uint32 interval, void*) -> Uint32 {
            SDL_Event e;
            SDL_zero(e);
            e.type = SDL_USEREVENT;
            SDL_PushEvent(&e);
            return interval;
        }, nullptr);
        SetWindowProbe([&](AppRuntime& runtime, const VirtualPointer& pointer) {
            while (next < steps.size() && steps[next](runtime, pointer)) next++;
            if (next == steps.size() && !finished) {
                finished = true;
                outcome.shots = Game().m_nShotCount;
                outcome.clockRunning = Game().m_bClockRunning;
                outcome.indexOfBg = Game().m_nIndexOfBg;
                outcome.screen = Game().m_nGameState;
            }
            if (finished || SDL_GetTicks64() - start > kTestLimitMs) runtime.RequestTerminate(E_SUCCESS);
        });
        LaunchOptions options;
        options.title = "Swishmo test";
        result code = RunWindow(Swishmo2::CreateInstance, options);
        SetWindowProbe(nullptr);
        SDL_RemoveTimer(ticker);
        EXPECT_EQ(code, E_SUCCESS);
        if (!finished) ADD_FAILURE() << "the script stopped at step " << next << " of " << steps.size();
        return finished;
    }

    VirtualPad pad;
    VirtualPad second;
    Outcome outcome;

private:
    std::string home_;
};

const SDL_GameControllerButton kSouth = SDL_CONTROLLER_BUTTON_A;

TEST_F(GamepadWindowTest, StickAndSouthButtonThrowFromTheWaitingSpot) {
    // Plugged in before the game starts: SDL reports it as added when the loop begins.
    ASSERT_TRUE(pad.Attach("pad before start"));
    int shotsBefore = -1;
    bool clockBefore = true;
    ASSERT_TRUE(Play({
        Frames(3),
        Do([&] {
            shotsBefore = Game().m_nShotCount;
            clockBefore = Game().m_bClockRunning;
        }),
        // Finger down near the middle, then up and left of the waiting ball (every start spot lies
        // below and right of (150, 150)): a forward throw, with the arc preview on the way.
        SteerTo(pad, 420, 300),
        Press(pad, kSouth, true),
        Until([] { return Game().m_bAiming; }),
        SteerTo(pad, 150, 150),
        Press(pad, kSouth, false),
        Until([] { return !Game().m_bAiming; }),
        Frames(6),
    }));
    EXPECT_EQ(shotsBefore, 0);
    EXPECT_FALSE(clockBefore);
    EXPECT_EQ(outcome.shots, 1);
    EXPECT_TRUE(outcome.clockRunning);
}

TEST_F(GamepadWindowTest, SettingsButtonAndABackgroundChoiceWithAPadPluggedInDuringPlay) {
    ASSERT_TRUE(Play({
        Frames(3),
        Do([&] { ASSERT_TRUE(pad.Attach("pad during play")); }),
        Wait(100),
        // The settings button's middle (its 44 px picture at 32, 6).
        SteerTo(pad, 54, 28),
        Press(pad, kSouth, true),
        Wait(60),
        Press(pad, kSouth, false),
        Until([] { return Game().m_nGameState == 3; }),
        // The second background's mark (32 px at 580, 204), then the back button (120x48 at 30, 428).
        SteerTo(pad, 596, 220),
        Press(pad, kSouth, true),
        Wait(60),
        Press(pad, kSouth, false),
        Until([] { return Game().m_nIndexOfBg == 1; }),
        SteerTo(pad, 90, 452),
        Press(pad, kSouth, true),
        Wait(60),
        Press(pad, kSouth, false),
        Until([] { return Game().m_nGameState == 1; }),
        Frames(20),
    }));
    EXPECT_EQ(outcome.indexOfBg, 1);
    EXPECT_EQ(outcome.screen, 1);
    int stored = -1;
    EXPECT_TRUE(ScoreDbManager::GetIndexOfBg(stored));
    EXPECT_EQ(stored, 1);
}

TEST_F(GamepadWindowTest, APadUnpluggedWhileItsButtonIsHeldEndsTheTouchWhereThePointerIs) {
    ASSERT_TRUE(pad.Attach("pad to unplug"));
    ASSERT_TRUE(Play({
        Frames(3),
        SteerTo(pad, 420, 300),
        Press(pad, kSouth, true),
        Until([] { return Game().m_bAiming; }),
        SteerTo(pad, 150, 150),
        Do([&] { pad.Detach(); }),
        // Whether SDL reports the button let go as the pad goes or only the removal comes, the touch
        // ends at (150, 150) and throws.
        Until([] { return !Game().m_bAiming; }),
        Frames(10),
    }));
    EXPECT_EQ(outcome.shots, 1);
    EXPECT_TRUE(outcome.clockRunning);
}

TEST_F(GamepadWindowTest, TheLastPadUsedDrivesThePointer) {
    ASSERT_TRUE(pad.Attach("first pad"));
    ASSERT_TRUE(second.Attach("second pad"));
    int xFirst = -1, xTakenOver = -1, xSecondAtRest = -1, xLater = -1;
    auto at = [](int& x) {
        return [&x](AppRuntime&, const VirtualPointer& pointer) {
            x = pointer.X();
            return true;
        };
    };
    ASSERT_TRUE(Play({
        Frames(3),
        SteerTo(pad, 400, 240),
        // The first pad pushes right and keeps pushing; the second pad pushes left: it drives, and the
        // two are not added together.
        Do([&] { pad.Stick(0.6, 0.0); }),
        Wait(200),
        at(xFirst),
        Do([&] { second.Stick(-0.6, 0.0); }),
        Wait(200),
        at(xTakenOver),
        // The second pad's stick at rest stops the pointer, though the first one still pushes.
        Do([&] { second.Stick(0.0, 0.0); }),
        Wait(50),
        at(xSecondAtRest),
        Wait(200),
        at(xLater),
        Do([&] { pad.Stick(0.0, 0.0); }),
    }));
    EXPECT_GT(xFirst, 400);
    EXPECT_LT(xTakenOver, xFirst);
    EXPECT_EQ(xLater, xSecondAtRest);
}

TEST_F(GamepadWindowTest, InTheBackgroundThePadNeitherMovesNorTouchesAndTheClockStandsStill) {
    ASSERT_TRUE(pad.Attach("pad in the background"));
    long long elapsedAtPause = -1;
    int xAtPause = -1, xLater = -1;
    double greyBefore = -1, greyPaused = -1;
    ASSERT_TRUE(Play({
        Frames(3),
        SteerTo(pad, 420, 300),
        Press(pad, kSouth, true),
        Until([] { return Game().m_bAiming; }),
        SteerTo(pad, 150, 150),
        Press(pad, kSouth, false),
        Until([] { return Game().m_nShotCount == 1; }),
        [&](AppRuntime& runtime, const VirtualPointer&) {
            greyBefore = MeanGrey(*runtime.GetScreen());
            SDL_Event e;
            SDL_zero(e);
            e.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
            SDL_PushEvent(&e);
            return true;
        },
        [&](AppRuntime& runtime, const VirtualPointer&) {
            if (runtime.IsForeground()) return false;
            elapsedAtPause = Game().m_llElapsed;
            // The pause screen is drawn over a copy: the game's own frame is not dimmed.
            greyPaused = MeanGrey(*runtime.GetScreen());
            return true;
        },
        [&](AppRuntime&, const VirtualPointer& pointer) {
            xAtPause = pointer.X();
            return true;
        },
        // The stick and the button do nothing to the paused game, whose clock stands still.
        Do([&] { pad.Stick(-1.0, 0.0); }),
        Press(pad, kSouth, true),
        Wait(400),
        Press(pad, kSouth, false),
        [&](AppRuntime&, const VirtualPointer& pointer) {
            xLater = pointer.X();
            pad.Stick(0.0, 0.0);
            return true;
        },
        Wait(100),
        Do([&] {
            EXPECT_FALSE(Game().m_bAiming);
            EXPECT_EQ(Game().m_nShotCount, 1);
            EXPECT_EQ(Game().m_llElapsed, elapsedAtPause);
        }),
    }));
    EXPECT_EQ(xLater, xAtPause);
    EXPECT_GT(greyPaused, greyBefore * 0.9) << "the back buffer was dimmed from " << greyBefore;
}

}  // namespace
