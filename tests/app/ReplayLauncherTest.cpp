// The launcher with recordings: every script under tests/ gives the same final state played with
// --script and, recorded, with --headless --replay; the program's own seeding reaches the core's
// generator through the launcher's loaded library; and each kind of bad recording is refused with
// the file, the line and status 2.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/LauncherSupport.h"

namespace {

using launcher_test::Env;
using launcher_test::ReadFile;
using launcher_test::RunCommand;
using launcher_test::RunResult;
using launcher_test::WriteFile;

class ReplayLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        launcher = Env("SWISHMO_BUILD_DIR") + "/swishmo";
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            if (c == '/') c = '-';
        }
        runDir = Env("SWISHMO_HOME_DIR") + "/replay-" + name;
        std::filesystem::remove_all(runDir);
        std::filesystem::create_directories(runDir);
    }
    // The launcher in the run folder with home as its data folder; the final state goes to state.
    RunResult Launch(const std::string& args, const std::string& home, const std::string& state) {
        return RunCommand("cd '" + runDir + "' && SWISHMO_DUMP_STATE='" + runDir + "/" + state + "' '" + launcher +
                          "' --home '" + runDir + "/" + home + "' " + args);
    }
    std::string launcher, runDir;
};

std::vector<std::string> ScriptsUnderTests() {
    std::vector<std::string> scripts;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Env("SWISHMO_SOURCE_DIR") + "/tests")) {
        if (entry.is_regular_file() && entry.path().extension() == ".script") scripts.push_back(entry.path());
    }
    return scripts;
}

// The seed the game gave at start-up (the time of day), as its recording has it.
std::string StartUpSeed(const std::string& recording) {
    size_t at = recording.find("\n0 seed ");
    return at == std::string::npos ? "" : recording.substr(at + 8, recording.find('\n', at + 1) - at - 8);
}

TEST_F(ReplayLauncherTest, EveryScriptReplaysToItsFinalStateScriptedAndRecorded) {
    std::vector<std::string> scripts = ScriptsUnderTests();
    ASSERT_FALSE(scripts.empty());
    for (const std::string& script : scripts) {
        SCOPED_TRACE(script);
        std::filesystem::remove_all(runDir + "/home");
        std::filesystem::remove_all(runDir + "/other");
        RunResult played = Launch("--seed 7 --script '" + script + "'", "home", "scripted.txt");
        ASSERT_EQ(played.status, 0) << played.output;
        std::string scripted = ReadFile(runDir + "/scripted.txt");
        ASSERT_NE(scripted.find("score "), std::string::npos);
        std::string recording = runDir + "/home/last-round.replay";
        ASSERT_EQ(ReadFile(recording).rfind("replay-format 1\n0 start\n", 0), 0u);

        // The script itself through --replay: the same run, unless the game's start-up seed (the
        // time of day, which decides the first spot) moved on to the next second in between.
        RunResult asReplay = Launch("--seed 7 --headless --replay '" + script + "'", "other", "as-replay.txt");
        ASSERT_EQ(asReplay.status, 0) << asReplay.output;
        if (StartUpSeed(ReadFile(runDir + "/other/last-round.replay")) == StartUpSeed(ReadFile(recording))) {
            EXPECT_EQ(ReadFile(runDir + "/as-replay.txt"), scripted);
        }

        // Its recording, exactly: the seeds it carries win over another --seed.
        RunResult recorded = Launch("--seed 99 --headless --replay '" + recording + "'", "other", "recorded.txt");
        ASSERT_EQ(recorded.status, 0) << recorded.output;
        EXPECT_EQ(ReadFile(runDir + "/recorded.txt"), scripted);
    }
}

TEST_F(ReplayLauncherTest, TheProgramsOwnSeedingReachesTheCoresGenerator) {
    long long before = static_cast<long long>(std::time(nullptr));
    RunResult r = Launch("--headless --frames 2", "home", "state.txt");
    long long after = static_cast<long long>(std::time(nullptr));
    ASSERT_EQ(r.status, 0) << r.output;
    // The game seeds from the time of day as it starts: the core saw that seed, so the game's srand
    // went to the core and not to the C library.
    std::string recording = ReadFile(runDir + "/home/last-round.replay");
    size_t at = recording.find("\n0 seed ");
    ASSERT_NE(at, std::string::npos) << recording.substr(0, 200);
    long long seed = std::atoll(recording.c_str() + at + 8);
    EXPECT_GE(seed, before);
    EXPECT_LE(seed, after);
}

TEST_F(ReplayLauncherTest, TheLastRunIsKeptAndTheBestOnlyWhenARoundSetsABestScore) {
    std::string home = runDir + "/home";
    ASSERT_EQ(Launch("--headless --frames 3", "home", "state.txt").status, 0);
    EXPECT_TRUE(std::filesystem::exists(home + "/last-round.replay"));
    EXPECT_FALSE(std::filesystem::exists(home + "/best-round.replay"));

    // The recorded round scores 50 over no best: kept as the best, up to the frame the round ended in.
    std::string round = Env("SWISHMO_SOURCE_DIR") + "/tests/app/replay/round.script";
    ASSERT_EQ(Launch("--seed 7 --script '" + round + "'", "home", "state.txt").status, 0);
    std::string best = ReadFile(home + "/best-round.replay");
    ASSERT_FALSE(best.empty());
    EXPECT_NE(best, ReadFile(home + "/last-round.replay"));
    RunResult replayed = Launch("--headless --replay '" + home + "/best-round.replay'", "other", "best.txt");
    ASSERT_EQ(replayed.status, 0) << replayed.output;
    std::string state = ReadFile(runDir + "/best.txt");
    EXPECT_NE(state.find("score 50\nshots 2\nstate 2\n"), std::string::npos) << state;

    // The same score again sets no best: the best round stays the first one. The run so far is kept
    // as the round ends all the same: a run killed on its results screen leaves it behind, closed
    // at the round's end, 90 s after the first throw at 568 ms.
    std::string longer = runDir + "/longer.script";
    WriteFile(longer, ReadFile(round).substr(0, ReadFile(round).rfind("101100 quit")) + "100000000 quit\n");
    std::filesystem::remove(home + "/last-round.replay");
    // Killed once the round's end has left its recording behind (the file appears whole, by a rename),
    // long before the script's last line: the kill waits on the file, not on the wall clock.
    RunResult killed = RunCommand("cd '" + runDir + "' && { '" + launcher + "' --home '" + home + "' --seed 7 --script '" +
                                  longer + "' & pid=$!; n=0; while [ ! -e '" + home +
                                  "/last-round.replay' ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done; "
                                  "kill -KILL $pid; wait $pid; }");
    EXPECT_NE(killed.status, 0) << "the run was to be killed on its results screen";
    EXPECT_EQ(ReadFile(home + "/best-round.replay"), best);
    std::string last = ReadFile(home + "/last-round.replay");
    size_t closing = last.rfind('\n', last.size() - 2);
    ASSERT_NE(closing, std::string::npos);
    long long end = std::atoll(last.c_str() + closing + 1);
    EXPECT_GE(end, 90568) << last.substr(closing + 1);
    EXPECT_LT(end, 91000) << last.substr(closing + 1);
}

TEST_F(ReplayLauncherTest, BadRecordingsAreRefusedWithTheirFileAndLine) {
    std::string round = Env("SWISHMO_SOURCE_DIR") + "/tests/app/replay/round.script";
    ASSERT_EQ(Launch("--seed 7 --script '" + round + "'", "home", "state.txt").status, 0);
    std::string good = ReadFile(runDir + "/home/last-round.replay");
    std::vector<std::string> lines;
    std::istringstream in(good);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GT(lines.size(), 100u);
    auto join = [](const std::vector<std::string>& part) {
        std::string text;
        for (const std::string& line : part) text += line + "\n";
        return text;
    };
    // The first frame in which the program reads the clock: "T timer", "T draw", "T' clock".
    size_t frame = 1;
    while (frame + 1 < lines.size() &&
           !(lines[frame].find(" draw") != std::string::npos && lines[frame + 1].find(" clock") != std::string::npos)) {
        ++frame;
    }
    ASSERT_LT(frame + 1, lines.size());
    ASSERT_NE(lines[frame - 1].find(" timer"), std::string::npos);
    std::vector<std::string> withoutFrame = lines;
    withoutFrame.erase(withoutFrame.begin() + static_cast<long>(frame));
    std::vector<std::string> swapped = lines;
    std::swap(swapped[frame - 1], swapped[frame]);  // the frame before the timer that asked for it
    std::vector<std::string> extraFrame = lines;
    extraFrame.insert(extraFrame.begin() + static_cast<long>(frame) + 1, lines[frame]);
    std::vector<std::string> damaged = lines;
    damaged[frame] = "1x0 dr@w";
    std::vector<std::string> newer = lines;
    newer[0] = "replay-format 3";

    struct Case {
        const char* name;
        std::string text;
        int line;  // 0: any
        const char* messagePart;
    };
    std::vector<Case> cases = {
        {"damaged", join(damaged), static_cast<int>(frame) + 1, "expected a time"},
        {"truncated", join(std::vector<std::string>(lines.begin(), lines.begin() + 200)), 200, "incomplete"},
        {"cut-mid-line", good.substr(0, good.size() / 2), 0, ""},
        {"frame-missing", join(withoutFrame), static_cast<int>(frame) + 1, "did not make this clock reading"},
        {"frame-twice", join(extraFrame), static_cast<int>(frame) + 1, "where the recording has no reading"},
        {"reordered", join(swapped), static_cast<int>(frame), "none was asked for"},
        {"newer", join(newer), 1, "replay format version 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = std::string(c.name) + ".replay";
        WriteFile(runDir + "/" + file, c.text);
        RunResult r = Launch("--headless --replay " + file, "bad", "bad.txt");
        EXPECT_EQ(r.status, 2) << r.output;
        std::string where = "swishmo: " + file + ":" + (c.line ? std::to_string(c.line) + ":" : "");
        EXPECT_NE(r.output.find(where), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.messagePart), std::string::npos) << r.output;
    }
    // Enormous: refused by its size, before it is read (a sparse file costs no disk).
    WriteFile(runDir + "/huge.replay", good);
    std::filesystem::resize_file(runDir + "/huge.replay", 40u * 1024 * 1024);
    RunResult huge = Launch("--headless --replay huge.replay", "bad", "bad.txt");
    EXPECT_EQ(huge.status, 2) << huge.output;
    EXPECT_NE(huge.output.find("swishmo: huge.replay: larger than 32 MiB"), std::string::npos) << huge.output;
}

}  // namespace
