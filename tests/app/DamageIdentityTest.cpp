// Frames repainted only where they changed are the frames drawn in full, byte for byte: whole rounds
// played in-process twice, with damage tracking and without, at output scales 1, 1.5, 2 and 3, every
// frame's back buffer compared. The rounds: the recorded replay, and a busy round that aims, throws
// ten balls, scores clean, x2 and x3 baskets, reaches the results, plays again, visits the settings
// and changes the background. A frame spoiled by hand shows that the comparison catches a stale region.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Host/App.h"
#include "app/AppRuntime.h"
#include "app/Form1.h"
#include "app/Script.h"
#include "app/Swishmo2.h"
#include "gfxlib.h"
#include "graphics/FrameRecorder.h"
#include "graphics/GraphicsInternal.h"
#include "graphics/OutputScale.h"

using namespace Host;

namespace {

using Steps = std::function<void(App::Session&)>;

// A hash of every byte of the picture (rows without their padding).
uint64_t HashOf(const Graphics::Bitmap& screen) {
    cairo_surface_t* s = Graphics::detail::SurfaceOf(screen);
    if (!s) return 0;
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Four independent lanes of 64-bit words keep the multiplier busy; a pixel is half a word.
    uint64_t lanes[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                         static_cast<uint64_t>(width) << 32 | static_cast<uint64_t>(height)};
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; y++) {
        const unsigned char* row = data + static_cast<size_t>(y) * stride;
        size_t i = 0;
        for (; i + 32 <= rowBytes; i += 32) {
            for (int k = 0; k < 4; k++) {
                uint64_t w;
                std::memcpy(&w, row + i + 8 * k, 8);
                lanes[k] = (lanes[k] ^ w) * 0x100000001B3ull;
                lanes[k] ^= lanes[k] >> 31;
            }
        }
        for (; i < rowBytes; i += 4) {
            uint32_t w;
            std::memcpy(&w, row + i, 4);
            lanes[0] = ((lanes[0] ^ w) * 0x100000001B3ull) ^ (lanes[0] >> 31);
        }
    }
    return lanes[0] ^ (lanes[1] * 3) ^ (lanes[2] * 5) ^ (lanes[3] * 7);
}

struct Played {
    std::vector<uint64_t> frames;  // the hash of each frame drawn, in order
    std::string firstFramePng;     // where a frame was saved when asked
};

// Plays steps in a fresh session (fresh data folder, seed 7) at scale, with damage tracking on or off;
// the hash of every frame. afterFrame, when given, is called with each frame's number once it is hashed.
Played Play(double scale, bool tracking, const Steps& steps,
            const std::function<void(int, Graphics::Bitmap&)>& afterFrame = nullptr) {
    char folder[] = "/tmp/swishmo-damage-XXXXXX";
    Played played;
    if (!mkdtemp(folder)) return played;
    setenv("SWISHMO_HOME_DIR", folder, 1);
    Graphics::detail::SetDamageTracking(tracking);
    Graphics::detail::SetOutputScale(scale);
    {
        App::Session session;
        if (session.Start(Swishmo2::CreateInstance) == E_SUCCESS && pForm1) {
            // The game seeds the generator from the wall clock as it starts: a fresh round from a
            // fixed seed makes both runs place the ball alike.
            std::srand(7);
            pForm1->game.GoToGameMain();
            std::srand(7);
            App::detail::AppRuntime* runtime = App::detail::AppRuntime::Current();
            runtime->SetFrameObserver([&] {
                Graphics::Bitmap* screen = runtime->GetScreen();
                if (!screen) return;
                played.frames.push_back(HashOf(*screen));
                if (afterFrame) afterFrame(static_cast<int>(played.frames.size()) - 1, *screen);
            });
            steps(session);
            session.End();
        }
    }
    Graphics::detail::SetOutputScale(1.0);
    Graphics::detail::SetDamageTracking(true);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return played;
}

// The first frame where the two runs differ, or -1.
int FirstDifference(const Played& a, const Played& b) {
    size_t n = std::min(a.frames.size(), b.frames.size());
    for (size_t i = 0; i < n; i++)
        if (a.frames[i] != b.frames[i]) return static_cast<int>(i);
    return a.frames.size() == b.frames.size() ? -1 : static_cast<int>(n);
}

// ---- the rounds ------------------------------------------------------------------------------------

void PlayReplayScript(App::Session& session) {
    std::vector<App::detail::ScriptEvent> events;
    App::detail::ScriptError error;
    const char* source = std::getenv("SWISHMO_SOURCE_DIR");
    ASSERT_TRUE(App::detail::LoadScript(std::string(source ? source : ".") + "/tests/app/replay/round.script", events, error))
        << error.message;
    for (const App::detail::ScriptEvent& e : events) {
        session.Advance(e.time - session.GetTime());
        switch (e.action) {
            case App::detail::ScriptAction::Press: session.Press(e.x, e.y); break;
            case App::detail::ScriptAction::Move: session.Move(e.x, e.y); break;
            case App::detail::ScriptAction::Release: session.Release(e.x, e.y); break;
            case App::detail::ScriptAction::Key: session.Key(static_cast<Ui::KeyCode>(e.keyCode)); break;
            case App::detail::ScriptAction::Background: session.Background(); break;
            case App::detail::ScriptAction::Foreground: session.Foreground(); break;
            case App::detail::ScriptAction::Quit: return;
            default: break;  // screenshots, and the lines only a recording has
        }
    }
}

void Tap(App::Session& session, int x, int y) {
    session.Press(x, y);
    session.Advance(50);
    session.Release(x, y);
    session.Advance(100);
}

// A ball resting in the air above the hoop, as thrown with shot number shot: it drops through cleanly.
void DropAboveHoop(SwishmoGame& game, int shot) {
    BOB* ball = new BOB();
    Create_BOB(ball, 115, 120, game.m_pBmpBall->GetWidth(), game.m_pBmpBall->GetHeight(), 1, 49, 0, 0, 8);
    Load_Frame_BOB(ball, game.m_pBmpBall, 0);
    ball->x = 115.0f;
    ball->y = 120.0f;
    ball->user_ints[4] = 75;
    ball->user_ints[5] = shot;
    ball->user_floats[0] = 10.0f;
    game.m_ballList.Add(ball);
}

void PlayBusyRound(App::Session& session) {
    session.Advance(200);
    ASSERT_NE(pForm1, nullptr);
    SwishmoGame& game = pForm1->game;
    // The settings: every background in turn, then back to a fresh round.
    Tap(session, 50, 25);
    const int choices[4][2] = {{580, 204}, {248, 440}, {580, 440}, {188, 204}};
    for (const auto& c : choices) Tap(session, c[0] + 10, c[1] + 10);
    Tap(session, 580 + 10, 204 + 10);  // the second background for the rest of the round
    Tap(session, 90, 450);
    session.Advance(300);
    // Aiming, with the arc preview following the finger, then ten throws in quick succession.
    for (int throwNo = 0; throwNo < 10; throwNo++) {
        int bx = static_cast<int>(game.m_bobBallStart.x), by = static_cast<int>(game.m_bobBallStart.y);
        session.Press(bx, by);
        for (int step = 1; step <= 4; step++) {
            session.Advance(34);
            session.Move(bx - 40 * step - 7 * throwNo, by - 35 * step + 3 * throwNo);
        }
        session.Advance(34);
        session.Release(bx - 160 - 7 * throwNo, by - 140 + 3 * throwNo);
        session.Advance(68);
    }
    session.Advance(4000);
    // Baskets: two in a row turn x2 on (wow), the bonus shot x3 (yehaa); each drops in cleanly.
    game.m_nShotCount = 7;
    DropAboveHoop(game, 4);
    session.Advance(1500);
    DropAboveHoop(game, 3);
    session.Advance(1500);
    DropAboveHoop(game, 5);
    session.Advance(1500);
    game.m_nShotCount = 9;
    DropAboveHoop(game, 7);
    session.Advance(1500);
    DropAboveHoop(game, 9);
    session.Advance(2000);
    // The clock near its end: the results, then play again.
    game.m_llElapsed = 90000 - 1500;
    session.Advance(3000);
    Tap(session, 438 + 20, 310 + 20);
    session.Advance(1000);
}

struct Round {
    const char* name;
    Steps steps;
};

const Round kRounds[] = {{"replay", PlayReplayScript}, {"busy", PlayBusyRound}};
const double kScales[] = {1.0, 1.5, 2.0, 3.0};

TEST(DamageIdentity, EveryFrameEqualsTheFrameDrawnInFull) {
    for (const Round& round : kRounds) {
        for (double scale : kScales) {
            Played full = Play(scale, false, round.steps);
            Played tracked = Play(scale, true, round.steps);
            ASSERT_GT(full.frames.size(), 100u) << round.name;
            EXPECT_EQ(FirstDifference(full, tracked), -1)
                << round.name << " at scale " << scale << ": " << full.frames.size() << " frames";
        }
    }
}

TEST(DamageIdentity, AStaleRegionLeftByHandIsCaught) {
    // Frame 40 of the busy round gets a small square painted over it behind the recorder's back, where
    // the next frames draw the same as before: only repainting in full would cover it again.
    auto spoil = [](int frame, Graphics::Bitmap& screen) {
        if (frame != 40) return;
        cairo_surface_t* s = Graphics::detail::SurfaceOf(screen);
        cairo_surface_flush(s);
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 300; y < 310; y++)
            for (int x = 700; x < 710; x++) reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride)[x] = 0xFFFF00FF;
        cairo_surface_mark_dirty(s);
    };
    Played full = Play(1.0, false, PlayBusyRound);
    Played spoiled = Play(1.0, true, PlayBusyRound, spoil);
    EXPECT_EQ(FirstDifference(full, spoiled), 41);
    // Drawn in full, the next frame covers the square again.
    Played spoiledFull = Play(1.0, false, PlayBusyRound, spoil);
    EXPECT_EQ(FirstDifference(full, spoiledFull), -1);
}

}  // namespace
