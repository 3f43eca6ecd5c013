// Checking recordings without pixels: every script and recording under tests/ ends in the same final
// state (and the same refusal) played with pixels and with --verify, and the verify host answers it
// with that state and the right count of rounds; the host's refusals: a cut-short or edited
// recording, the CPU, wall-clock and memory limits, and anything on stdin that is not a request.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/VerifyHostSupport.h"

namespace {

using launcher_test::CorpusPlayArguments;
using launcher_test::CorpusUnderTests;
using launcher_test::Env;
using launcher_test::HostAnswer;
using launcher_test::HostRun;
using launcher_test::PlayRequest;
using launcher_test::ReadFile;
using launcher_test::RunCommand;
using launcher_test::RunResult;
using launcher_test::RunVerifyHost;
using launcher_test::StateValue;
using launcher_test::WriteFile;

// The launcher's "swishmo: FILE:LINE: why" line in output, or "" when it has none.
std::string Refusal(const std::string& output) {
    const size_t at = output.find("swishmo: ");
    return at == std::string::npos ? "" : output.substr(at, output.find('\n', at) - at);
}

class VerifyLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        runDir = Env("SWISHMO_HOME_DIR") + "/verify-" + name;
        std::filesystem::remove_all(runDir);
        std::filesystem::create_directories(runDir);
    }
    // The launcher in the run folder with a data folder of its own; the final state goes to state.
    RunResult Launch(const std::string& args, const std::string& home, const std::string& state) {
        return RunCommand("cd '" + runDir + "' && SWISHMO_DUMP_STATE='" + runDir + "/" + state + "' '" +
                          Env("SWISHMO_BUILD_DIR") + "/swishmo' --home '" + runDir + "/" + home + "' " + args);
    }
    // The recording the launcher keeps of a run of args.
    std::string Record(const std::string& args) {
        std::filesystem::remove_all(runDir + "/recording-home");
        RunResult r = Launch(args, "recording-home", "recorded.txt");
        EXPECT_EQ(r.status, 0) << r.output;
        return ReadFile(runDir + "/recording-home/last-round.replay");
    }
    std::string RoundRecording() {
        return Record("--seed 7 --script '" + Env("SWISHMO_SOURCE_DIR") + "/tests/app/replay/round.script'");
    }
    std::string runDir;
};

TEST_F(VerifyLauncherTest, EveryCorpusRecordingEndsAlikeWithAndWithoutPixels) {
    struct Played {
        std::string name;
        int status;
        std::string state;
    };
    std::vector<Played> played;
    std::string requests;
    for (const std::string& relative : CorpusUnderTests()) {
        SCOPED_TRACE(relative);
        // A script is checked through the recording of its run; a recording as it is.
        std::string recording = relative.size() > 7 && relative.substr(relative.size() - 7) == ".script"
                                    ? Record(CorpusPlayArguments(relative))
                                    : ReadFile(Env("SWISHMO_SOURCE_DIR") + "/tests/" + relative);
        ASSERT_FALSE(recording.empty());
        WriteFile(runDir + "/case.replay", recording);
        RunResult pixels = Launch("--headless --replay case.replay", "pixels", "pixels.txt");
        RunResult none = Launch("--verify --replay case.replay", "none", "none.txt");
        // The same end, or the same refusal (a recording that does not parse leaves no state).
        std::string state = ReadFile(runDir + "/pixels.txt");
        EXPECT_EQ(none.status, pixels.status) << none.output;
        EXPECT_EQ(ReadFile(runDir + "/none.txt"), state);
        if (pixels.status != 0) {
            EXPECT_EQ(Refusal(none.output), Refusal(pixels.output));
        }
        played.push_back({relative, pixels.status, state});
        requests += PlayRequest(recording);
    }

    HostRun host = RunVerifyHost(runDir, requests);
    EXPECT_EQ(host.status, 0) << host.output;
    EXPECT_EQ(host.greeting, "ready 1");
    ASSERT_EQ(host.answers.size(), played.size()) << host.output;
    for (size_t i = 0; i < played.size(); ++i) {
        SCOPED_TRACE(played[i].name);
        HostAnswer& answer = host.answers[i];
        EXPECT_EQ(answer["status"], played[i].status == 0 ? "finished" : "mismatch") << answer["reason"];
        if (!played[i].state.empty()) {
            EXPECT_EQ(answer["score"], StateValue(played[i].state, "score"));
            EXPECT_EQ(answer["state"], StateValue(played[i].state, "state"));
        }
        if (played[i].name == "app/replay/round.script") {
            EXPECT_EQ(answer["rounds"], "1");
        } else if (played[i].name == "app/replay/two-rounds.script") {
            EXPECT_EQ(answer["rounds"], "2");
        }
    }
}

TEST_F(VerifyLauncherTest, HostAnswersARoundWithItsScoreScreenRoundsLengthAndCpu) {
    const std::string recording = RoundRecording();
    const std::string lastLine = recording.substr(recording.rfind('\n', recording.size() - 2) + 1);
    HostRun host = RunVerifyHost(runDir, PlayRequest(recording) + PlayRequest(recording));
    EXPECT_EQ(host.status, 0) << host.output;
    ASSERT_EQ(host.answers.size(), 2u) << host.output;
    for (HostAnswer& answer : host.answers) {
        EXPECT_EQ(answer["status"], "finished");
        EXPECT_EQ(answer["score"], "50");
        EXPECT_EQ(answer["state"], "2");
        EXPECT_EQ(answer["rounds"], "1");
        EXPECT_EQ(answer["length"] + " quit 0\n", lastLine);
        EXPECT_GT(std::stod(answer["cpu"]), 0.0);
        EXPECT_EQ(answer.count("reason"), 0u);
    }
}

TEST_F(VerifyLauncherTest, HostRefusesCutShortAndEditedRecordingsAndGoesOn) {
    const std::string recording = RoundRecording();
    // Cut short: the last thousand bytes gone (the closing quit with them).
    const std::string cut = recording.substr(0, recording.rfind('\n', recording.size() - 1000) + 1);
    // Edited: a frame taken out of the middle (the program asks for one the recording does not
    // draw), and a clock reading taken out (the program reads the clock where the recording has none).
    auto without = [&recording](const std::string& word, size_t from) {
        std::string edited = recording;
        const size_t at = edited.find(word, from);
        const size_t line = edited.rfind('\n', at) + 1;
        return edited.erase(line, at + word.size() - line);
    };
    const std::string noFrame = without(" draw\n", recording.size() / 2);
    const std::string edited = without(" clock\n", recording.size() / 3);

    HostRun host = RunVerifyHost(runDir, PlayRequest(cut) + PlayRequest(edited) + PlayRequest(noFrame) +
                                             PlayRequest("replay-format 1\n100 press 1 2\n") + PlayRequest(recording));
    EXPECT_EQ(host.status, 0) << host.output;
    ASSERT_EQ(host.answers.size(), 5u) << host.output;
    EXPECT_EQ(host.answers[0]["status"], "mismatch");
    EXPECT_NE(host.answers[0]["reason"].find("without its closing 'quit'"), std::string::npos) << host.answers[0]["reason"];
    for (size_t i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host.answers[i]["status"], "mismatch");
        EXPECT_NE(host.answers[i]["reason"].find("does not match this program's run"), std::string::npos)
            << host.answers[i]["reason"];
    }
    EXPECT_EQ(host.answers[3]["status"], "mismatch");
    EXPECT_NE(host.answers[3]["reason"].find("not a recording"), std::string::npos) << host.answers[3]["reason"];
    EXPECT_EQ(host.answers[4]["status"], "finished");
    EXPECT_EQ(host.answers[4]["score"], "50");
}

TEST_F(VerifyLauncherTest, HostAnswersLimitForCpuWallClockAndMemory) {
    // A long run (six thousand frames) plays for far longer than a millisecond.
    const std::string longRun = Record("--headless --frames 6000");
    struct Case {
        const char* options;
        const char* reasonPart;
    };
    for (const Case& c : {Case{"--limit-cpu 0.001", "CPU limit of 0.001 s"},
                          Case{"--limit-wall 1", "wall-clock limit of 1 ms"},
                          Case{"--limit-memory 1048576", "memory limit"}}) {
        SCOPED_TRACE(c.options);
        if (!launcher_test::kHostLimitsAddressSpace && std::string(c.options).find("memory") != std::string::npos) continue;
        HostRun host = RunVerifyHost(runDir, PlayRequest(longRun) + PlayRequest(longRun), c.options);
        EXPECT_EQ(host.status, 0) << host.output;
        ASSERT_EQ(host.answers.size(), 2u) << host.output;
        for (HostAnswer& answer : host.answers) {
            EXPECT_EQ(answer["status"], "limit");
            EXPECT_NE(answer["reason"].find(c.reasonPart), std::string::npos) << answer["reason"];
        }
    }
}

TEST_F(VerifyLauncherTest, HostEndsOnAnythingButARequest) {
    const std::string recording = RoundRecording();
    struct Case {
        const char* name;
        std::string input;
        const char* reasonPart;
    };
    const std::vector<Case> cases = {
        {"garbage", "hello\n" + PlayRequest(recording), "not a request"},
        {"no count", "play\n", "not a request"},
        {"signed count", "play -5\n", "not a request"},
        {"too large", "play 99999999999\n", "not a request"},
        {"endless line", std::string(100, 'p'), "not a request"},
        {"short body", "play 1000\nreplay-format 1\n", "stops short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRun host = RunVerifyHost(runDir, c.input);
        EXPECT_EQ(host.status, 2);
        EXPECT_EQ(host.greeting, "ready 1");
        ASSERT_EQ(host.answers.size(), 1u) << host.output;
        EXPECT_EQ(host.answers[0]["status"], "failed");
        EXPECT_NE(host.answers[0]["reason"].find(c.reasonPart), std::string::npos) << host.answers[0]["reason"];
    }
    // End of input between requests is the ordinary end.
    HostRun quiet = RunVerifyHost(runDir, "");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.output, "ready 1\n");
}

TEST_F(VerifyLauncherTest, HostTakesOnlyItsOwnOptions) {
    for (const char* args : {"--verify-host --seed 3", "--verify-host --replay x.replay", "--limit-cpu 1",
                             "--verify-host --limit-cpu zero", "--verify-host --limit-files 2", "--verify"}) {
        SCOPED_TRACE(args);
        RunResult r = Launch(args, "home", "state.txt");
        EXPECT_EQ(r.status, 2) << r.output;
    }
}

}  // namespace
