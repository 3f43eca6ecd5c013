// A long headless run of the whole application on the virtual clock: random aimed throws and stray
// touches, side keys, trips to the background, settings visits and new rounds, for 100,000 frames.
// Every frame every ball must be finite and the ball list within its bound; each ball must leave play
// within its lifetime limit; at the end the database holds the best score of the rounds that ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Host/App.h"
#include "app/Form1.h"
#include "app/Swishmo2.h"
#include "store/ScoreDbManager.h"

using namespace Host;

namespace {

const int kFrames = 100000;
const long long kFramePeriodMs = 34;

// A ball rises for at most ~32 frames (the steepest throw leaves at about -32 px/frame), reaches the
// floor within ~60 more, keeps 0.6 of its normal speed at each bounce and leaves at its fifth floor
// contact, at a screen edge or on its 70th frame against the board: a few hundred frames in all.
// Twice that, with room for rolls along the rim and knocks from other balls, is the limit asserted.
const int kBallLifetimeLimit = 900;

// The screens, as the game numbers them.
const int kPlaying = 1, kTimeUp = 2, kSettings = 3;

class SoakTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/swishmo-soak-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        home_ = folder;
        setenv("SWISHMO_HOME_DIR", home_.c_str(), 1);
        ASSERT_EQ(session_.Start(Swishmo2::CreateInstance), E_SUCCESS);
        ASSERT_NE(pForm1, nullptr);
        srand(20240613);  // the game's start spots, after its own seeding
    }
    void TearDown() override {
        if (session_.IsRunning()) session_.End();
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    SwishmoGame& Game() { return pForm1->game; }

    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool OneIn(int n) { return Uniform(1, n) == 1; }

    // One frame period of virtual time (at most one frame), then the per-frame checks.
    void Step() {
        session_.Advance(kFramePeriodMs);
        ASSERT_TRUE(session_.IsRunning());
        ASSERT_FALSE(session_.TerminateRequested());
        CheckFrame();
    }

    void CheckFrame() {
        const int frame = session_.GetFrameCount();
        SwishmoGame& game = Game();
        const int count = game.m_ballList.GetCount();
        ASSERT_LE(count, ThrowsWithin(kBallLifetimeLimit)) << "more balls than throws in the last " << kBallLifetimeLimit
                                                           << " frames, at frame " << frame;
        std::map<const BOB*, int> seen;
        for (int i = 0; i < count; i++) {
            const BOB* ball = static_cast<const BOB*>(game.m_ballList.GetAt(i));
            ASSERT_NE(ball, nullptr);
            ASSERT_TRUE(std::isfinite(ball->x) && std::isfinite(ball->y) && std::isfinite(ball->vel_x) &&
                        std::isfinite(ball->vel_y))
                << "ball " << i << " of " << count << " at frame " << frame << ": (" << ball->x << ", " << ball->y
                << ") v (" << ball->vel_x << ", " << ball->vel_y << ")";
            auto known = born_.find(ball);
            int born = (known != born_.end() && known->second.shot == ball->user_ints[5]) ? known->second.frame : frame;
            seen[ball] = born;
            // Balls wait while the settings screen is up; only frames that move them count.
            const long long age = movingFrames_ - MovingFramesAt(born);
            oldest_ = std::max(oldest_, age);
            ASSERT_LE(age, kBallLifetimeLimit)
                << "ball " << i << " (shot " << ball->user_ints[5] << ") still in play at (" << ball->x << ", " << ball->y
                << ") v (" << ball->vel_x << ", " << ball->vel_y << ") at frame " << frame;
        }
        std::map<const BOB*, Birth> next;
        for (const auto& entry : seen) {
            const BOB* ball = entry.first;
            next[ball] = Birth{entry.second, ball->user_ints[5]};
        }
        born_.swap(next);
        maxBalls_ = std::max(maxBalls_, count);

        if (game.m_nGameState == kTimeUp && lastState_ != kTimeUp) {
            roundsEnded_++;
            bestEnded_ = std::max(bestEnded_, static_cast<int>(game.m_nScore));
        }
        if (frame != lastFrame_ && game.m_nGameState != kSettings) movingFrames_++;
        movingAt_[frame] = movingFrames_;
        lastFrame_ = frame;
        lastState_ = game.m_nGameState;
    }

    long long MovingFramesAt(int frame) {
        auto it = movingAt_.find(frame);
        return it == movingAt_.end() ? movingFrames_ : it->second;
    }

    // Throws made during the last `frames` moving frames.
    int ThrowsWithin(int frames) {
        int n = 0;
        for (auto it = throwsAt_.rbegin(); it != throwsAt_.rend(); ++it) {
            if (movingFrames_ - *it > frames) break;
            n++;
        }
        return n;
    }

    void Wait(int frames) {
        for (int i = 0; i < frames && !HasFailure(); i++) Step();
    }

    // A drag from a press to a release over a few frames.
    void Drag(int x0, int y0, int x1, int y1, int frames) {
        session_.Press(x0, y0);
        for (int i = 1; i <= frames && !HasFailure(); i++) {
            Step();
            session_.Move(x0 + (x1 - x0) * i / frames, y0 + (y1 - y0) * i / frames);
        }
        int before = Game().m_ballList.GetCount();
        session_.Release(x1, y1);
        if (Game().m_ballList.GetCount() > before) {
            throws_++;
            throwsAt_.push_back(movingFrames_);
        }
        Step();
    }

    void Tap(int x, int y) {
        session_.Press(x, y);
        session_.Release(x, y);
        Step();
    }

    void TapPicture(const Graphics::Bitmap* picture, int left, int top) {
        int w = picture ? picture->GetWidth() : 1, h = picture ? picture->GetHeight() : 1;
        Tap(left + Uniform(0, w), top + Uniform(0, h));
    }

    void PlayingMove() {
        SwishmoGame& game = Game();
        const int bx = static_cast<int>(game.m_bobBallStart.x), by = static_cast<int>(game.m_bobBallStart.y);
        // Per mille; a settings visit ends the round unscored, so it comes about once in three rounds.
        int choice = Uniform(1, 1000);
        if (choice <= 700) {  // aim forward, up and to the left: the throws that reach the hoop
            Drag(bx + Uniform(-20, 20), by + Uniform(-20, 20), bx - Uniform(0, 420), by - Uniform(1, 330), Uniform(0, 6));
        } else if (choice <= 820) {  // pull back, down and to the right
            Drag(bx, by, bx + Uniform(0, 130), by + Uniform(1, 130), Uniform(0, 4));
        } else if (choice <= 930) {  // anywhere at all, off the screen included
            Drag(Uniform(-40, 840), Uniform(-40, 520), Uniform(-40, 840), Uniform(-40, 520), Uniform(0, 3));
        } else if (choice <= 931) {
            TapPicture(game.m_pBmpSettings, 32, 6);
        } else {
            Wait(Uniform(1, 60));
        }
    }

    void SettingsMove() {
        SwishmoGame& game = Game();
        static const int left[4] = {188, 580, 248, 580}, top[4] = {204, 204, 440, 440};
        if (OneIn(3)) {
            TapPicture(game.m_pBmpBack, 30, 428);
        } else if (OneIn(4)) {
            Tap(Uniform(0, 799), Uniform(0, 479));
        } else {
            int i = Uniform(0, 3);
            TapPicture(game.m_pBmpCheckMark, left[i], top[i]);
        }
        Wait(Uniform(0, 10));
    }

    void TimeUpMove() {
        if (OneIn(3)) {
            Wait(Uniform(1, 100));  // the results screen over balls still bouncing
        } else if (OneIn(5)) {
            Tap(Uniform(0, 799), Uniform(0, 479));
        } else {
            TapPicture(Game().m_pBmpPlayAgain, 438, 310);
        }
    }

    void Interruption() {
        if (OneIn(2)) {
            static const Ui::KeyCode keys[] = {Ui::KEY_SIDE_UP, Ui::KEY_SIDE_DOWN, Ui::KEY_OK, Ui::KEY_OTHER};
            session_.Key(keys[Uniform(0, 3)]);
            return;
        }
        session_.Background();
        session_.Advance(Uniform(0, 120000));  // away for up to two minutes: no frames, no round time
        ASSERT_EQ(lastFrame_, session_.GetFrameCount()) << "frames drawn in the background";
        session_.Foreground();
        backgroundTrips_++;
    }

    void Run() {
        Step();
        while (session_.GetFrameCount() < kFrames && !HasFailure()) {
            if (OneIn(40)) {
                Interruption();
                continue;
            }
            switch (Game().m_nGameState) {
                case kPlaying:
                    PlayingMove();
                    break;
                case kTimeUp:
                    TimeUpMove();
                    break;
                case kSettings:
                    SettingsMove();
                    break;
                default:
                    Step();
                    break;
            }
        }
    }

    struct Birth {
        int frame;
        int shot;
    };

    App::Session session_;
    std::string home_;
    std::mt19937 random_{12345};
    std::map<const BOB*, Birth> born_;
    std::map<int, long long> movingAt_;
    std::vector<long long> throwsAt_;
    long long movingFrames_ = 0;
    int lastFrame_ = -1;
    int lastState_ = 0;
    int roundsEnded_ = 0;
    int bestEnded_ = -1;
    int maxBalls_ = 0;
    int throws_ = 0;
    int backgroundTrips_ = 0;
    long long oldest_ = 0;
};

TEST_F(SoakTest, HundredThousandFramesOfRandomPlay) {
    Run();
    ASSERT_FALSE(HasFailure());
    EXPECT_GE(session_.GetFrameCount(), kFrames);

    // The run must have exercised what it claims to.
    EXPECT_GT(throws_, 1000);
    EXPECT_GT(roundsEnded_, 5);
    EXPECT_GT(backgroundTrips_, 10);
    EXPECT_GT(bestEnded_, 0) << "no round ended with a score";

    int stored = -1;
    ASSERT_TRUE(ScoreDbManager::GetHighestScore(stored));
    EXPECT_EQ(stored, bestEnded_);
    std::printf("soak: %d frames, %d throws, %d rounds ended, best %d, at most %d balls at once, oldest ball %lld "
                "frames, %d trips away\n",
                session_.GetFrameCount(), throws_, roundsEnded_, bestEnded_, maxBalls_, oldest_, backgroundTrips_);
}

}  // namespace
