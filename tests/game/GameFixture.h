// Test fixture for the game object: a fresh data folder per test, the virtual clock, the generated
// pictures, an off-screen canvas per frame, and helpers to place balls, throw, observe the sound
// players and compare rendered frames with reference renderings.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Host/Graphics.h"
#include "Host/Media.h"
#include "Host/System.h"
#include "game/SwishmoGame.h"
#include "gfxlib.h"
#include "store/ScoreDbManager.h"

namespace gametest {

using Host::Graphics::Bitmap;
using Host::Graphics::Canvas;
using Host::Graphics::Color;
using Host::Graphics::Point;
using Host::Graphics::Rectangle;

const long long kClockStart = 1000000;  // virtual clock start, ms

/// A seed whose first rand() % 19 is the given start spot.
inline unsigned SeedForSpot(int spot) {
    for (unsigned seed = 1;; seed++) {
        srand(seed);
        if (rand() % 19 == spot) return seed;
    }
}

inline int CountDifferentPixels(const Canvas& a, const Canvas& b, int left, int top, int right, int bottom) {
    int different = 0;
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) different++;
    return different;
}

inline int CountDifferentPixels(const Canvas& a, const Canvas& b) {
    return CountDifferentPixels(a, b, 0, 0, a.GetWidth(), a.GetHeight());
}

/// Opaque pixels of the picture that the canvas does not show at (left, top).
inline int CountPictureMismatches(const Canvas& canvas, const Bitmap& picture, int left, int top) {
    int mismatches = 0;
    for (int y = 0; y < picture.GetHeight(); y++)
        for (int x = 0; x < picture.GetWidth(); x++) {
            uint32_t p = picture.GetPixel(x, y);
            if ((p >> 24) != 0xFF) continue;
            if (canvas.GetPixel(left + x, top + y) != p) mismatches++;
        }
    return mismatches;
}

inline int CountOpaquePixels(const Bitmap& picture) {
    int n = 0;
    for (int y = 0; y < picture.GetHeight(); y++)
        for (int x = 0; x < picture.GetWidth(); x++)
            if ((picture.GetPixel(x, y) >> 24) == 0xFF) n++;
    return n;
}

/// A canvas for reference renderings, drawn with the same platform calls the game makes.
class Reference {
public:
    Reference() { canvas.Construct(); }
    void Picture(const Bitmap* bitmap, int x, int y) {
        if (bitmap) canvas.DrawBitmap(Point(x, y), *bitmap);
    }
    void Scaled(const Bitmap* bitmap, int x, int y, int w, int h) {
        if (bitmap) canvas.DrawBitmap(Rectangle(x, y, w, h), *bitmap);
    }
    void Text(int size, const Color& color, int x, int y, const wchar_t* text) {
        Host::Graphics::Font font;
        font.Construct(3, size);
        canvas.SetFont(font);
        canvas.SetForegroundColor(color);
        canvas.DrawText(Point(x, y), text);
    }
    /// The playing field with no balls in flight, no badges, pop-ups or preview.
    void Field(const SwishmoGame& game, const wchar_t* clock, int clockX, const Color& clockColor,
               const wchar_t* score, int scoreX) {
        Picture(game.m_pBmpBg, 0, 0);
        Picture(game.m_pBmpBoard, 498, 6);
        Picture(game.m_pBmpBoard, 650, 6);
        Picture(game.m_pBmpSettings, 32, 6);
        Text(24, clockColor, clockX, 22, clock);
        Text(24, Color::COLOR_WHITE, scoreX, 22, score);
        const BOB& start = game.m_bobBallStart;
        Picture(game.m_pBmpBallStart, static_cast<int>(start.x - static_cast<float>(start.width / 2)),
                static_cast<int>(start.y - static_cast<float>(start.height / 2)));
        Picture(game.m_pBmpBasket, 94, 186);
    }
    Canvas canvas;
};

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/swishmo-game-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        home_ = folder;
        setenv("SWISHMO_HOME_DIR", home_.c_str(), 1);
        Host::System::VirtualClock::Enable(kClockStart);
        NewCanvas();
        game = std::make_unique<SwishmoGame>();
        game->Game_Init();
        ASSERT_NE(game->m_pBmpBall, nullptr) << "the generated pictures are missing (SWISHMO_RES_DIR)";
        StartRoundAt(0);
    }

    void TearDown() override {
        game.reset();
        pDestCanvas = nullptr;
        canvas.reset();
        Host::System::VirtualClock::Disable();
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    /// A new round with the waiting ball on the given start spot (0..18).
    void StartRoundAt(int spot) {
        srand(SeedForSpot(spot));
        game->GoToGameMain();
    }

    void NewCanvas() {
        pDestCanvas = nullptr;
        canvas = std::make_unique<Canvas>();
        canvas->Construct();
        pDestCanvas = canvas.get();
    }

    /// One frame on a fresh canvas, as the form draws it.
    void Frame() {
        NewCanvas();
        game->Game_Main();
    }

    void Frames(int n) {
        for (int i = 0; i < n; i++) Frame();
    }

    void Tap(int x, int y) {
        game->TouchPressed(x, y);
        game->TouchReleased(x, y);
    }

    int BallCount() const { return game->m_ballList.GetCount(); }
    BOB* Ball(int i) const { return static_cast<BOB*>(game->m_ballList.GetAt(i)); }

    /// A ball in flight as a throw makes it, at (x, y) with the given velocity and shot number.
    BOB* AddBall(float x, float y, float vx, float vy, int shot, int points = 75) {
        BOB* ball = new BOB();
        Create_BOB(ball, static_cast<int>(x), static_cast<int>(y), game->m_pBmpBall->GetWidth(),
                   game->m_pBmpBall->GetHeight(), 1, 49, 0, 0, 8);
        Load_Frame_BOB(ball, game->m_pBmpBall, 0);
        ball->x = x;
        ball->y = y;
        ball->vel_x = vx;
        ball->vel_y = vy;
        ball->user_ints[4] = points;
        ball->user_ints[5] = shot;
        ball->user_floats[0] = 10.0f;
        game->m_ballList.Add(ball);
        return ball;
    }

    /// A ball resting in the air above the middle of the hoop; it drops straight through.
    BOB* AddBallAboveHoop(int shot, int points = 75) { return AddBall(115.0f, 120.0f, 0.0f, 0.0f, shot, points); }

    /// Runs frames until the score changes or the frame limit passes; the number of frames run.
    int RunUntilScoreChanges(int limit = 40) {
        int before = game->m_nScore;
        for (int i = 1; i <= limit; i++) {
            Frame();
            if (game->m_nScore != before) return i;
        }
        return limit + 1;
    }

    /// Starts the round clock with the given remaining time at the current virtual tick.
    void SetRemaining(long long remainMs) {
        long long now = 0;
        Host::System::SystemTime::GetTicks(now);
        game->m_bClockRunning = true;
        game->m_llLastTicks = now;
        game->m_llElapsed = 90000 - remainMs;
    }

    Host::Media::Player* Player(int n) const {
        AudioPlay& a = game->m_audioPlay;
        Host::Media::Player* players[6] = {a.pPlayer1, a.pPlayer2, a.pPlayer3, a.pPlayer4, a.pPlayer5, a.pPlayer6};
        return players[n - 1];
    }
    /// Stops every effect, so that a later "playing" state shows a new Play.
    void SilenceAll() {
        for (int n = 1; n <= 6; n++) Player(n)->Stop();
    }
    bool Playing(int n) const { return Player(n)->GetState() == Host::Media::PLAYER_STATE_PLAYING; }

    static int StoredBest() {
        int best = -1;
        ScoreDbManager::GetHighestScore(best);
        return best;
    }

    std::unique_ptr<Canvas> canvas;
    std::unique_ptr<SwishmoGame> game;

private:
    std::string home_;
};

}  // namespace gametest
