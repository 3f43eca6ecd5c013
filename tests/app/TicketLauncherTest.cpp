// A ticketed round with the real launcher: --ticket with a script plays from the ticket's seed, and
// its recording carries the logic version and the ticket, holds one round and ends on that round's
// first results frame while the run goes on; tokens of the wrong shape and options that cannot go
// with a ticket are refused with status 2.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/LogicVersion.h"
#include "app/Script.h"
#include "app/VerifyHostSupport.h"

namespace {

using launcher_test::Env;
using launcher_test::HostRun;
using launcher_test::PlayRequest;
using launcher_test::ReadFile;
using launcher_test::RunCommand;
using launcher_test::RunResult;
using launcher_test::RunVerifyHost;
using launcher_test::StateValue;
using launcher_test::WriteFile;

// A ticket of seed 12345 (its signature is the server's business: the launcher checks the shape).
const std::string kTicket =
    "t1.AAAAAAAAAAAAAAAAAAAAAA.daily.2027-01-02.12345.1798891200000.1.BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";

// From seed 12345's first spot: a basket, then the round runs out; the run goes on past its results.
const char* const kTicketScript =
    "500 press 376 226\n"
    "534 move 176 76\n"
    "568 release 176 76\n"
    "101100 quit\n";

class TicketLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            if (c == '/') c = '-';
        }
        runDir = Env("SWISHMO_HOME_DIR") + "/ticket-" + name;
        std::filesystem::remove_all(runDir);
        std::filesystem::create_directories(runDir);
        WriteFile(runDir + "/round.script", kTicketScript);
        WriteFile(runDir + "/recorded.replay", "replay-format 1\n0 start\n0 quit 0\n");
    }
    RunResult Launch(const std::string& args) {
        return RunCommand("cd '" + runDir + "' && SWISHMO_DUMP_STATE='" + runDir + "/state.txt' '" +
                          Env("SWISHMO_BUILD_DIR") + "/swishmo' --home '" + runDir + "/home' " + args);
    }
    std::string runDir;
};

TEST_F(TicketLauncherTest, ATicketedRunRecordsOneRoundFromTheTicketsSeedToItsResults) {
    RunResult run = Launch("--ticket " + kTicket + " --script round.script");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string recording = ReadFile(runDir + "/home/last-round.replay");
    EXPECT_EQ(recording.rfind("replay-format 2\nlogic " + std::to_string(Host::App::detail::kLogicVersion) +
                                  "\nticket " + kTicket + "\n0 start\n",
                              0),
              0u)
        << recording.substr(0, 300);

    Host::App::detail::ReplayFile file;
    Host::App::detail::ScriptError error;
    ASSERT_TRUE(Host::App::detail::ParseReplay(recording, file, error)) << error.line << ": " << error.message;
    EXPECT_EQ(file.logic, Host::App::detail::kLogicVersion);
    EXPECT_EQ(file.ticket, kTicket);
    // The game's start-up seeding got the ticket's seed, and nothing reseeded it.
    bool sawSeed = false;
    for (const Host::App::detail::ScriptEvent& event : file.events) {
        EXPECT_NE(event.action, Host::App::detail::ScriptAction::Reseed);
        if (event.action == Host::App::detail::ScriptAction::Seed && !sawSeed) {
            EXPECT_EQ(event.seed, 12345u);
            sawSeed = true;
        }
    }
    EXPECT_TRUE(sawSeed);
    // It closes on the results screen's first frame, well before the run itself ended.
    const Host::App::detail::ScriptEvent& last = file.events.back();
    EXPECT_EQ(last.action, Host::App::detail::ScriptAction::Quit);
    EXPECT_LT(last.time, 101100);
    EXPECT_GT(last.time, 90000);
    EXPECT_EQ(StateValue(ReadFile(runDir + "/state.txt"), "state"), "2");

    // Played back it reaches that screen with the run's score, after exactly one round.
    HostRun host = RunVerifyHost(runDir, PlayRequest(recording));
    ASSERT_EQ(host.answers.size(), 1u) << host.output;
    EXPECT_EQ(host.answers[0]["status"], "finished") << host.answers[0]["reason"];
    EXPECT_EQ(host.answers[0]["state"], "2");
    EXPECT_EQ(host.answers[0]["rounds"], "1");
    EXPECT_EQ(host.answers[0]["score"], StateValue(ReadFile(runDir + "/state.txt"), "score"));
    EXPECT_EQ(host.answers[0]["length"], std::to_string(last.time));
}

// Hidden mid-round (a window losing focus, a page put away), a ticketed run still keeps its whole
// round at the results, the time hidden in it.
TEST_F(TicketLauncherTest, AHiddenTicketedRunKeepsItsWholeRound) {
    WriteFile(runDir + "/hidden.script", std::string(kTicketScript).replace(std::string(kTicketScript).find("101100"), 6,
                                                                            "30000 background\n31000 foreground\n102100"));
    ASSERT_EQ(Launch("--ticket " + kTicket + " --script hidden.script").status, 0);
    const std::string recording = ReadFile(runDir + "/home/last-round.replay");
    HostRun host = RunVerifyHost(runDir, PlayRequest(recording));
    ASSERT_EQ(host.answers.size(), 1u) << host.output;
    EXPECT_EQ(host.answers[0]["status"], "finished") << host.answers[0]["reason"];
    EXPECT_EQ(host.answers[0]["state"], "2");
    EXPECT_EQ(host.answers[0]["rounds"], "1");
    EXPECT_NE(recording.find(" background\n"), std::string::npos);
}

TEST_F(TicketLauncherTest, AnUnticketedRunStaysInTheFirstFormat) {
    ASSERT_EQ(Launch("--script round.script").status, 0);
    EXPECT_EQ(ReadFile(runDir + "/home/last-round.replay").rfind("replay-format 1\n0 start\n", 0), 0u);
}

struct Refusal {
    std::string args;
    const char* messagePart;
};

class TicketRefusalTest : public TicketLauncherTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TicketRefusalTest, RefusesWithAMessageAndStatus2) {
    RunResult r = Launch(GetParam().args);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(GetParam().messagePart), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(runDir + "/home/last-round.replay"));
}

INSTANTIATE_TEST_SUITE_P(
    BadTickets, TicketRefusalTest,
    ::testing::Values(Refusal{"--ticket t1.abc --script round.script", "not a score server's ticket"},
                      Refusal{"--ticket '" + kTicket + ";rm' --script round.script", "not a score server's ticket"},
                      Refusal{"--ticket " + kTicket.substr(0, kTicket.size() - 1) + " --script round.script",
                              "wrong length"},
                      Refusal{"--ticket", "--ticket needs a token"},
                      Refusal{"--ticket " + kTicket + " --seed 7 --script round.script", "do not go together"},
                      Refusal{"--ticket " + kTicket + " --replay round.script", "do not go together"},
                      Refusal{"--ticket " + kTicket + " --script recorded.replay", "cannot be a recording"}));

}  // namespace
