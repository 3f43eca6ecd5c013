// Rounds played by this build's own launcher as a verify host, in the sandbox and out of it: a
// recorded round finishes with its score, damaged and edited recordings are refused, and rounds over
// the CPU or wall-clock limit are cut short. Skipped while the launcher cannot serve as a host.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "PlaybackTestSupport.h"
#include "playback/Playback.h"

namespace {

using namespace playback_test;
using swishmo::server::MakePlayback;
using swishmo::server::Playback;
using swishmo::server::PlaybackConfig;
using swishmo::server::PlaybackResult;
using Status = PlaybackResult::Status;

std::string Launcher() { return BuildDir() + "/swishmo"; }

// Returns stdout and stderr together and drops the exit status, so callers must judge a command by
// its output. A pipe that cannot be opened gives an empty string.
std::string RunShell(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    pclose(pipe);
    return out;
}

// The launcher is probed and the round recorded once for the suite, in static members. config_
// belongs to the fixture object, which GoogleTest makes anew for each test, so one test's settings
// do not reach the next.
class RealLauncher : public ::testing::Test {
protected:
    // The round of tests/app/replay (score 50 on its results screen), recorded once.
    static void SetUpTestSuite() {
        // Input from /dev/null ends at once, so the host can greet but gets no request. The
        // timeout keeps a launcher that hangs from blocking the suite.
        std::string greeting = RunShell("timeout 30 " + Launcher() + " --verify-host </dev/null");
        // Compares the first six characters. Shorter output, or a message printed before the
        // greeting, also counts as unable to serve and leads to a skip.
        if (greeting.compare(0, 6, "ready ") != 0) {
            skip_ = "the launcher does not serve as a verify host: " + greeting.substr(0, 200);
            return;
        }
        ScratchFolder home;
        RunShell(Launcher() + " --headless --seed 7 --home " + home.Path() + " --script " + SourceDir() +
            "/tests/app/replay/round.script");
        // The recording is read into memory here because the scratch folder is deleted when this
        // function returns.
        round_ = ReadFile(home.Path() + "/last-round.replay");
    }

    void SetUp() override {
        // Must come before the check of round_: a launcher that cannot serve leaves round_ empty
        // too, and that should skip the test, not fail it.
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        ASSERT_FALSE(round_.empty()) << "the round was not recorded";
        config_.launcher = Launcher();
        config_.resDir = Env("SWISHMO_RES_DIR", "");
    }

    // A failure is reported here but null is still returned, so callers assert on the pointer
    // before using it.
    std::unique_ptr<Playback> Make() {
        std::string error;
        std::unique_ptr<Playback> p = MakePlayback(config_, error);
        EXPECT_TRUE(p) << error;
        return p;
    }

    // The status is asserted first, so a round that did not finish shows its reason and its
    // numbers are not compared.
    static void ExpectTheRound(const PlaybackResult& r) {
        ASSERT_EQ(r.status, Status::Finished) << r.reason;
        EXPECT_EQ(r.score, 50);
        EXPECT_EQ(r.gameState, 2);
        EXPECT_EQ(r.roundsEnded, 1);
        EXPECT_GE(r.lengthMs, 90000);
        EXPECT_GT(r.cpuSeconds, 0);
    }

    static std::string skip_;
    static std::string round_;
    PlaybackConfig config_;
};

std::string RealLauncher::skip_;
std::string RealLauncher::round_;

TEST_F(RealLauncher, ARecordedRoundFinishesWithItsScoreInAndOutOfTheSandbox) {
    for (bool sandbox : {true, false}) {
        SCOPED_TRACE(sandbox ? "sandbox" : "plain");
        config_.sandbox = sandbox;
        auto p = Make();
        ASSERT_TRUE(p);
        // Played twice on one Playback: the second result must match the first, so nothing may
        // carry over between rounds.
        ExpectTheRound(p->Play(round_));
        ExpectTheRound(p->Play(round_));
    }
}

// The recording without its line that contains what.
std::string WithoutLine(const std::string& recording, const std::string& what, size_t after) {
    // The match must exist at or after the given position. In "1 a\n2 clock\n3 b\n", searching for
    // " clock\n" finds offset 5, the line begins at 4 and the next one at 12, which leaves "1 a\n3
    // b\n".
    size_t at = recording.find(what, after);
    // On the first line rfind returns npos, and adding 1 wraps it to 0, the start of the text.
    size_t begin = recording.rfind('\n', at) + 1;
    return recording.substr(0, begin) + recording.substr(recording.find('\n', at) + 1);
}

TEST_F(RealLauncher, DamagedAndEditedRecordingsAreRefused) {
    auto p = Make();
    ASSERT_TRUE(p);
    // The start of the first line after the midpoint. Cutting here leaves whole lines, while
    // cutting at half + 3 leaves a piece of the next one.
    size_t half = round_.find('\n', round_.size() / 2) + 1;
    struct Case {
        const char* what;
        std::string recording;
    } cases[] = {
        {"cut short", round_.substr(0, half)},
        {"cut inside a line", round_.substr(0, half + 3)},
        {"a clock reading taken out", WithoutLine(round_, " clock\n", half)},
        {"a frame taken out", WithoutLine(round_, " draw\n", half)},
        {"not a recording", "hello\n"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        PlaybackResult r = p->Play(c.recording);
        EXPECT_NE(r.status, Status::Finished) << c.what << ": score " << r.score;
        // Damage has to be noticed as such. A LimitHit would mean the host ran on until it was
        // stopped.
        EXPECT_NE(r.status, Status::LimitHit) << c.what << ": " << r.reason;
        EXPECT_FALSE(r.reason.empty()) << c.what;
    }
    // The loop accepts any refusal, but a missing clock reading must be reported as a Mismatch.
    EXPECT_EQ(p->Play(WithoutLine(round_, " clock\n", half)).status, Status::Mismatch);
    // The same Playback must still finish a good round after all those refusals.
    ExpectTheRound(p->Play(round_));
}

TEST_F(RealLauncher, RoundsOverTheirLimitsAreCutShort) {
    struct Case {
        const char* what;
        void (*limit)(PlaybackConfig&);
    } cases[] = {
        {"CPU", [](PlaybackConfig& c) { c.limits.cpuSeconds = 0.001; }},
        {"wall clock", [](PlaybackConfig& c) { c.limits.wallMilliseconds = 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from defaults again, or the tiny CPU limit of the first case would still apply in
        // the wall clock case and could cut the round short in its place.
        config_ = PlaybackConfig();
        config_.launcher = Launcher();
        config_.resDir = Env("SWISHMO_RES_DIR", "");
        c.limit(config_);
        auto p = Make();
        ASSERT_TRUE(p);
        PlaybackResult r = p->Play(round_);
        EXPECT_EQ(r.status, Status::LimitHit) << StatusName(r.status) << " " << r.reason;
    }
}

}  // namespace
