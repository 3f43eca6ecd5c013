// A round played in the real window loop (SDL's dummy video driver) on the real clock, with jitter
// between the loop's passes and touches, a key and a trip to the background between frames, is
// recorded as it is played; its recording then plays to the identical final state headless on the
// virtual clock and in the window at real speed. A ticketed run in the window starts from the
// ticket's seed and records the ticket.

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppRuntime.h"
#include "app/Swishmo2.h"
#include "app/WindowProbe.h"

using namespace Host;
using namespace Host::App::detail;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class WindowRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/swishmo-recording-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        home_ = folder;
        setenv("SWISHMO_HOME_DIR", home_.c_str(), 1);
    }
    void TearDown() override {
        SetWindowProbe(nullptr);
        unsetenv("SWISHMO_DUMP_STATE");
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    // Runs the game in the window with options; the game's final state goes to statePath.
    result RunInWindow(LaunchOptions options, const std::string& statePath) {
        setenv("SWISHMO_DUMP_STATE", statePath.c_str(), 1);
        options.title = "Swishmo test";
        return RunWindow(Swishmo2::CreateInstance, options);
    }

    std::string home_;
};

struct Action {
    int frame;  // done at the first pass after this many frames were drawn
    std::function<void(AppRuntime&)> act;
};

// A drag from (x0, y0) to (x1, y1) over several passes, released at the end.
void AddThrow(std::vector<Action>& plan, int frame, int x0, int y0, int x1, int y1) {
    plan.push_back({frame, [=](AppRuntime& r) { r.TouchPress(x0, y0); }});
    for (int step = 1; step <= 4; ++step) {
        plan.push_back({frame + step, [=](AppRuntime& r) {
                            r.TouchMove(x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4);
                        }});
    }
    plan.push_back({frame + 5, [=](AppRuntime& r) { r.TouchRelease(x1, y1); }});
}

TEST_F(WindowRecordingTest, ARoundPlayedInTheWindowReplaysToTheSameState) {
    std::vector<Action> plan;
    // Every start spot lies below and right of the drags' ends: each drag is a forward throw.
    AddThrow(plan, 3, 530, 380, 150, 150);
    AddThrow(plan, 14, 400, 300, 120, 100);
    plan.push_back({24, [](AppRuntime& r) { r.Key(Ui::KEY_SIDE_UP, true); }});
    plan.push_back({25, [](AppRuntime& r) { r.Key(Ui::KEY_SIDE_UP, false); }});
    plan.push_back({27, [](AppRuntime& r) { r.SetForeground(false); }});
    AddThrow(plan, 30, 620, 400, 140, 130);
    AddThrow(plan, 42, 600, 300, 100, 140);
    plan.push_back({60, [](AppRuntime& r) { r.RequestTerminate(E_SUCCESS); }});

    // In the background no frame is drawn: the plan goes on by passes there, woken by a ticker.
    std::mt19937 jitter(20261221);
    size_t next = 0;
    int backgroundPasses = 0;
    SDL_TimerID ticker = SDL_AddTimer(10, [](Uint32 interval, void*) -> Uint32 {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_USEREVENT;
        SDL_PushEvent(&e);
        return interval;
    }, nullptr);
    SetWindowProbe([&](AppRuntime& runtime, const VirtualPointer&) {
        if (!runtime.IsForeground() && ++backgroundPasses == 8) runtime.SetForeground(true);
        while (next < plan.size() && runtime.GetFramesDrawn() >= plan[next].frame) {
            if (!runtime.IsForeground()) return;
            plan[next++].act(runtime);
            // Real time passes unevenly between the events and the frames around them.
            SDL_Delay(jitter() % 9);
        }
        SDL_Delay(jitter() % 7);
    });
    LaunchOptions live;
    live.keepRecordings = true;
    ASSERT_EQ(RunInWindow(live, home_ + "/live.txt"), E_SUCCESS);
    SetWindowProbe(nullptr);
    SDL_RemoveTimer(ticker);
    ASSERT_EQ(next, plan.size());

    std::string livePath = home_ + "/live.txt";
    std::string liveState = ReadFile(livePath);
    ASSERT_NE(liveState.find("shots 4\n"), std::string::npos) << liveState;
    std::string recording = ReadFile(home_ + "/last-round.replay");
    ASSERT_NE(recording.find(" background\n"), std::string::npos);
    ASSERT_NE(recording.find(" keydown 1\n"), std::string::npos);

    LaunchOptions replay;
    replay.hasReplay = true;
    replay.replayName = "last-round.replay";
    ScriptError error;
    ASSERT_TRUE(ParseReplay(recording, replay.replay, error)) << error.line << ": " << error.message;
    ASSERT_TRUE(replay.replay.recorded);

    setenv("SWISHMO_DUMP_STATE", (home_ + "/headless.txt").c_str(), 1);
    replay.headless = true;
    EXPECT_EQ(RunHeadless(Swishmo2::CreateInstance, replay), E_SUCCESS);
    EXPECT_EQ(ReadFile(home_ + "/headless.txt"), liveState);

    replay.headless = false;
    EXPECT_EQ(RunInWindow(replay, home_ + "/window.txt"), E_SUCCESS);
    EXPECT_EQ(ReadFile(home_ + "/window.txt"), liveState);
}

TEST_F(WindowRecordingTest, ATicketedRunInTheWindowStartsFromTheTicketsSeed) {
    const std::string ticket =
        "t1.AAAAAAAAAAAAAAAAAAAAAA.daily.2027-01-02.12345.1798891200000.1.BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";
    // Hidden and shown again at the third frame (as a window manager may do while the window opens),
    // the run keeps no part of its ticketed round while it goes on: a client waiting for the ticket's
    // recording would post it. Ended before the round's results, it keeps what was played.
    const std::string kept = home_ + "/last-round.replay";
    bool keptWhilePlaying = false;
    SetWindowProbe([&](AppRuntime& runtime, const VirtualPointer&) {
        if (runtime.GetFramesDrawn() == 3) {
            runtime.SetForeground(false);
            runtime.SetForeground(true);
        }
        if (runtime.GetFramesDrawn() > 3 && std::filesystem::exists(kept)) keptWhilePlaying = true;
        if (runtime.GetFramesDrawn() >= 6) runtime.RequestTerminate(E_SUCCESS);
    });
    LaunchOptions live;
    live.keepRecordings = true;
    live.hasTicket = true;
    live.ticket = ticket;
    live.ticketSeed = 12345;
    ASSERT_EQ(RunInWindow(live, home_ + "/live.txt"), E_SUCCESS);
    SetWindowProbe(nullptr);
    EXPECT_FALSE(keptWhilePlaying);

    ReplayFile file;
    ScriptError error;
    ASSERT_TRUE(ParseReplay(ReadFile(kept), file, error)) << error.line << ": " << error.message;
    EXPECT_EQ(file.version, kTicketedReplayFormat);
    EXPECT_EQ(file.ticket, ticket);
    bool seeded = false;
    for (const ScriptEvent& event : file.events) {
        if (event.action != ScriptAction::Seed) continue;
        EXPECT_EQ(event.seed, 12345u);
        seeded = true;
        break;
    }
    EXPECT_TRUE(seeded);
}

}  // namespace
