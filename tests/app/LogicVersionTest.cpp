// The logic version stands for the outcomes of the recorded rounds: every script and recording of
// tests/app/replay/ (the replay scripts start a fresh round from --seed 7; recordings carry their
// seeds), and any other under tests/ with an .expected file beside it, is played headless, and the
// digest of each outcome (exit status and final state) is what this file records for the current
// kLogicVersion. A change to the game that alters any of them fails here, until the version is bumped
// and the new digests recorded with it. The rest of tests/ holds inputs whose outcome is no recorded
// round's: fuzz seeds, and the leak check's script, which throws from the first spot the time of day
// decides.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/LauncherSupport.h"
#include "app/LogicVersion.h"

namespace {

using launcher_test::CorpusPlayArguments;
using launcher_test::CorpusUnderTests;
using launcher_test::Env;
using launcher_test::ReadFile;
using launcher_test::RunCommand;
using launcher_test::RunResult;

// The outcome digests of logic version 1, by file under tests/.
const int kRecordedLogicVersion = 1;
const std::map<std::string, uint64_t> kOutcomeDigests = {
    {"app/replay/round.script", 0x933c1f654020a341ULL},
    {"app/replay/ticket-round.replay", 0x29d03ae51954e496ULL},
    {"app/replay/two-rounds.script", 0xbdd83c9043031795ULL},
};

// FNV-1a, 64 bits: the same on every platform and compiler.
uint64_t Digest(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string Hex(uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llxULL", static_cast<unsigned long long>(value));
    return text;
}

// The files of the corpus whose outcome is known, as paths under tests/.
std::vector<std::string> KnownOutcomes() {
    std::vector<std::string> known;
    for (const std::string& relative : CorpusUnderTests()) {
        const std::string stem = relative.substr(0, relative.rfind('.'));
        if (relative.rfind("app/replay/", 0) == 0 ||
            std::filesystem::exists(Env("SWISHMO_SOURCE_DIR") + "/tests/" + stem + ".expected")) {
            known.push_back(relative);
        }
    }
    return known;
}

// Plays one file of the corpus in a folder of its own; its exit status and final state.
std::string Outcome(const std::string& relative, const std::string& runDir) {
    std::filesystem::remove_all(runDir);
    std::filesystem::create_directories(runDir);
    RunResult r = RunCommand("cd '" + runDir + "' && SWISHMO_DUMP_STATE='" + runDir + "/state.txt' '" +
                             Env("SWISHMO_BUILD_DIR") + "/swishmo' --home '" + runDir + "/home' " +
                             CorpusPlayArguments(relative));
    return "status " + std::to_string(r.status) + "\n" + ReadFile(runDir + "/state.txt");
}

TEST(LogicVersionTest, EveryRecordedOutcomeIsTheOneRecordedForThisLogicVersion) {
    ASSERT_EQ(Host::App::detail::kLogicVersion, kRecordedLogicVersion)
        << "the logic version changed: record the corpus's outcome digests for it below (the test prints them)";
    const std::string runDir = Env("SWISHMO_HOME_DIR") + "/logic-version";
    std::string table;
    bool allKnown = true;
    for (const std::string& relative : KnownOutcomes()) {
        SCOPED_TRACE(relative);
        const std::string outcome = Outcome(relative, runDir);
        const uint64_t digest = Digest(outcome);
        table += "    {\"" + relative + "\", " + Hex(digest) + "},\n";
        auto recorded = kOutcomeDigests.find(relative);
        if (recorded == kOutcomeDigests.end()) {
            allKnown = false;
            ADD_FAILURE() << "tests/" << relative << " is not in this test's table of outcomes: add it "
                          << "(its line is in the table printed below)";
            continue;
        }
        EXPECT_EQ(Hex(digest), Hex(recorded->second))
            << "tests/" << relative << " now ends otherwise:\n" << outcome
            << "A change that alters how a recorded round ends needs a new game logic version: bump kLogicVersion "
               "in platform/src/core/app/LogicVersion.h and record the new digests here (printed below)";
    }
    for (const auto& entry : kOutcomeDigests) {
        EXPECT_TRUE(std::filesystem::exists(Env("SWISHMO_SOURCE_DIR") + "/tests/" + entry.first))
            << "tests/" << entry.first << " is in the table but no longer in the corpus: take it out";
    }
    if (::testing::Test::HasFailure() || !allKnown) {
        std::printf("The corpus's outcome digests for logic version %d:\n%s", Host::App::detail::kLogicVersion,
                    table.c_str());
    }
}

}  // namespace
