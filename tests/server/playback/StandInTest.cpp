// The playback worker against a stand-in host that misbehaves on request, in the sandbox and out of
// it: each fault is refused with the right status, never hangs the worker, and the next round gets a
// working host again. And the worker's own refusals to start.

#include <gtest/gtest.h>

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

class StandIn : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        launcher_ = scratch_.Path() + "/build/swishmo";
        InstallStandIn("verify-host-standin.sh", launcher_);
        config_.launcher = launcher_;
        config_.sandbox = GetParam();
        config_.limits.wallMilliseconds = 300;
        config_.limits.wallMarginMilliseconds = 200;
        if (config_.sandbox && !SandboxAvailable(why_)) GTEST_SKIP() << why_;
    }

    std::unique_ptr<Playback> Make() {
        std::string error;
        std::unique_ptr<Playback> p = MakePlayback(config_, error);
        EXPECT_TRUE(p) << error;
        return p;
    }

    // The number the stand-in drew at its start, which tells whether a host was kept or replaced.
    static int HostId(Playback& p) {
        PlaybackResult r = p.Play("id\n");
        EXPECT_EQ(r.status, Status::Finished) << r.reason;
        return r.score;
    }

    ScratchFolder scratch_;
    std::string launcher_, why_;
    PlaybackConfig config_;
};

TEST_P(StandIn, FinishedRoundsShareOneHost) {
    auto p = Make();
    ASSERT_TRUE(p);
    PlaybackResult r = p->Play("score 50\nthe rest of a recording\n");
    ASSERT_EQ(r.status, Status::Finished) << r.reason;
    EXPECT_EQ(r.score, 50);
    EXPECT_EQ(r.gameState, 2);
    EXPECT_EQ(r.roundsEnded, 1);
    EXPECT_EQ(r.lengthMs, 101100);
    EXPECT_DOUBLE_EQ(r.cpuSeconds, 0.05);
    int host = HostId(*p);
    EXPECT_EQ(p->Play("answer\nstatus mismatch\nreason edited\nend\n").status, Status::Mismatch);
    EXPECT_EQ(p->Play("answer\nstatus limit\nreason cpu\nend\n").status, Status::LimitHit);
    EXPECT_EQ(HostId(*p), host) << "refusals the host answered in step keep the host";
}

// The end of a finished answer after its score.
const std::string kTail = "state 2\nrounds 1\nlength 1\ncpu 0\nend\n";

struct Fault {
    const char* what;
    std::string recording;
    Status status;
};

TEST_P(StandIn, FaultsAreRefusedAndTheHostReplaced) {
    const Fault faults[] = {
        {"never answers", "hang\n", Status::LimitHit},
        {"exits without an answer", "exit\n", Status::Failed},
        {"writes without end", "flood\n", Status::Failed},
        {"answers nonsense", "answer\nhello there\nend\n", Status::Failed},
        {"answers failed", "answer\nstatus failed\nreason the child crashed\nend\n", Status::Failed},
        {"answers without an end line", "answer\nstatus finished\nscore 9\n", Status::LimitHit},
        {"answers with more after its end line", "answer\nstatus finished\nscore 9\n" + kTail + "status failed\n", Status::Failed},
        {"writes its errors without end", "errflood\n", Status::LimitHit},
        {"never reads a large recording", std::string(1500000, 'x'), Status::LimitHit},
        {"answers before it reads the recording", std::string(2500000, 'x'), Status::Failed},
    };
    auto p = Make();
    ASSERT_TRUE(p);
    int host = HostId(*p);
    for (const Fault& f : faults) {
        PlaybackResult r = p->Play(f.recording);
        EXPECT_EQ(r.status, f.status) << f.what << ": " << StatusName(r.status) << " " << r.reason;
        EXPECT_FALSE(r.reason.empty()) << f.what;
        int next = HostId(*p);
        EXPECT_NE(next, host) << f.what << ": the host was kept";
        host = next;
    }
}

TEST_P(StandIn, AHostThatDiedBetweenRoundsIsReplacedUnseen) {
    auto p = Make();
    ASSERT_TRUE(p);
    ASSERT_GT(HostId(*p), 0);
    // Ends the host (or the sandbox around it) behind the worker's back.
    ASSERT_GT(KillProcessesNaming(launcher_), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    PlaybackResult r = p->Play("score 12\n");
    EXPECT_EQ(r.status, Status::Finished) << r.reason;
    EXPECT_EQ(r.score, 12);
}

TEST_P(StandIn, AHostThatClosesItsInputIsRefused) {
    auto p = Make();
    ASSERT_TRUE(p);
    HostId(*p);
    PlaybackResult r = p->Play(std::string(4 << 20, 'x'));
    // It is still running: the wall clock ends it.
    EXPECT_EQ(r.status, Status::LimitHit) << r.reason;
    EXPECT_NE(HostId(*p), 0);
}

TEST_P(StandIn, AWorkerThatGoesAwayEndsItsHost) {
    {
        auto p = Make();
        ASSERT_TRUE(p);
        ASSERT_EQ(p->Play("score 1\n").status, Status::Finished);
        ASSERT_GT(ProcessesNaming(launcher_), 0);
    }
    EXPECT_EQ(ProcessesNamingAfter(launcher_, 5), 0);
}

TEST_P(StandIn, AnotherLogicVersionIsRefused) {
    config_.logic = 8;  // the stand-in greets with 7
    auto p = Make();
    ASSERT_TRUE(p);
    PlaybackResult r = p->Play("score 1\n");
    EXPECT_EQ(r.status, Status::Failed);
    EXPECT_NE(r.reason.find("logic version 7"), std::string::npos) << r.reason;
}

TEST_P(StandIn, AHostThatDoesNotGreetIsRefusedWithItsMessage) {
    WriteFile(launcher_, "#!/bin/sh\necho 'swishmo: no resource folder found' >&2\nexit 2\n", 0755);
    auto p = Make();
    ASSERT_TRUE(p);
    for (int i = 0; i < 2; ++i) {
        PlaybackResult r = p->Play("score 1\n");
        EXPECT_EQ(r.status, Status::Failed);
        EXPECT_NE(r.reason.find("no resource folder found"), std::string::npos) << r.reason;
    }
}

INSTANTIATE_TEST_SUITE_P(InAndOutOfTheSandbox, StandIn, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "sandbox" : "plain";
                         });

struct ConfigFault {
    const char* what;
    void (*spoil)(PlaybackConfig&, const std::string& scratch);
    const char* errorHas;
};

TEST(MakePlayback, RefusesWhatCannotWork) {
    const ConfigFault faults[] = {
        {"no launcher", [](PlaybackConfig& c, const std::string& s) { c.launcher = s + "/missing"; }, "not an executable"},
        {"a launcher that is a folder", [](PlaybackConfig& c, const std::string& s) { c.launcher = s; }, "not an executable"},
        {"a launcher not executable", [](PlaybackConfig& c, const std::string& s) {
             WriteFile(s + "/plain", "#!/bin/sh\n", 0644);
             c.launcher = s + "/plain";
         }, "not an executable"},
        {"no resource folder", [](PlaybackConfig& c, const std::string& s) { c.resDir = s + "/no-res"; }, "resource folder"},
        {"no CPU time", [](PlaybackConfig& c, const std::string&) { c.limits.cpuSeconds = 0; }, "CPU"},
        {"no wall time", [](PlaybackConfig& c, const std::string&) { c.limits.wallMilliseconds = 0; }, "time limits"},
        {"no open files", [](PlaybackConfig& c, const std::string&) { c.limits.openFiles = 0; }, "open files"},
        {"no memory", [](PlaybackConfig& c, const std::string&) { c.limits.memoryBytes = -1; }, "memory"},
    };
    for (const ConfigFault& f : faults) {
        ScratchFolder scratch;
        PlaybackConfig config;
        config.launcher = scratch.Path() + "/swishmo";
        config.sandbox = false;
        InstallStandIn("verify-host-standin.sh", config.launcher);
        f.spoil(config, scratch.Path());
        std::string error;
        EXPECT_FALSE(MakePlayback(config, error)) << f.what;
        EXPECT_NE(error.find(f.errorHas), std::string::npos) << f.what << ": " << error;
    }
}

TEST(MakePlayback, WithoutBubblewrapOnlyTheUnsandboxedWorkerStarts) {
    ScratchFolder scratch;
    PlaybackConfig config;
    config.launcher = scratch.Path() + "/swishmo";
    InstallStandIn("verify-host-standin.sh", config.launcher);
    std::string path = Env("PATH");
    setenv("PATH", scratch.Path().c_str(), 1);
    std::string error;
    std::unique_ptr<Playback> sandboxed = MakePlayback(config, error);
    config.sandbox = false;
    std::string plainError;
    std::unique_ptr<Playback> plain = MakePlayback(config, plainError);
    setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(sandboxed);
    EXPECT_NE(error.find("bubblewrap"), std::string::npos) << error;
    ASSERT_TRUE(plain) << plainError;
    EXPECT_EQ(plain->Play("score 3\n").score, 3);
}

}  // namespace
