// The real swishmo-server on loopback: rounds played by this build's launcher sent to it, each refusal
// alone with its code, the tables and entries, on SQLite and on PostgreSQL; then the front's own
// limits, the site, the queue, the drain on SIGTERM and the sandbox against a hostile launcher.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <future>
#include <map>
#include <memory>
#include <thread>

#include "ServerHarness.h"
#include "app/LogicVersion.h"
#include "server/support/Postgres.h"
#include "tickets/Ticket.h"

using namespace server_test;
namespace srv = swishmo::server;

namespace {

// The logic version compiled into this build. It goes into the tickets and header lines made here
// and is the value the server must report, so the server under test has to come from the same
// build as this program.
const int kLogic = Host::App::detail::kLogicVersion;

// Called after a recording is made and before it is sent; without the pause the server answers
// too_fast. At a speed of 40 it sleeps 101000 / 40 + 600 = 3125 real ms.
void WaitRealMsForRounds() {
    // A 101 s round on the server's clock, running 40 times as fast, plus a margin.
    std::this_thread::sleep_for(std::chrono::milliseconds(101000 / kFakeSpeed + 600));
}

// Turns a day and an hour into milliseconds on the server's clock: hour 12 adds 12 * 3600000 =
// 43200000 to the day's start. DayStart's own result is not looked at, so pass a well-formed date.
long long FakeMs(const std::string& day, int hour) {
    long long start = 0;
    srv::DayStart(day, start);
    return start + hour * 3600000LL;
}

/// A ticket made with the server's own key for another day (as if given out then).
std::string TicketForDay(const std::string& key, const std::string& day) {
    // Noon keeps the issue time well away from midnight on either side, so the ticket belongs to
    // the intended day. The key is a parameter so that a caller can also sign with a wrong one and
    // get a ticket whose form is right.
    srv::Ticket t = srv::NewDailyTicket(key, FakeMs(day, 12), kLogic);
    return srv::EncodeTicket(key, t);
}

// Gives the "error" field of a JSON answer, or an empty string when the body is no object or has
// no such text. The is_object test has to come first, because indexing an array or a number by
// name throws.
std::string Code(const HttpAnswer& a) {
    json j = Json(a);
    return j.is_object() && j["error"].is_string() ? j["error"].get<std::string>() : "";
}

/// Counts the processes whose command line mentions needle.
int ProcessesMentioning(const std::string& needle) {
    // Goes through the numeric names in /proc, which are process ids, and searches each command
    // line. Linux separates the arguments there with NUL bytes; turning them into spaces lets a
    // needle span several arguments.
    int count = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    while (dirent* e = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
        std::string cmdline = ReadAll(std::string("/proc/") + e->d_name + "/cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(needle) != std::string::npos) ++count;
    }
    closedir(proc);
    return count;
}

// One server per database, shared by that database's tests, with one good round filed in it.
struct World {
    // Members are destroyed in reverse order, so with the cluster declared before the server the
    // server goes first and does not lose its database while it is still running.
    std::unique_ptr<swishmo::test::PostgresCluster> postgres;
    ServerRun server;
    Spot spot;  // the day's first spot
    // goodId also tells whether the good round has been filed: NeedGoodRound fills it last and
    // does nothing once it is set. The recording is kept whole for the download test and for
    // sending it again.
    std::string goodRecording, goodId;
    // Worked out on this side from the recording, not taken from the server's answer, so that the
    // two can be compared. -1 means not played yet.
    int goodScore = -1;
    HttpAnswer goodAnswer;
    std::string problem;  // set when the world could not be made
};

// The map is made on first use and lives until the process ends, so servers and clusters stay up
// between tests instead of being started for each one.
std::map<std::string, std::unique_ptr<World>>& Worlds() {
    static std::map<std::string, std::unique_ptr<World>> worlds;
    return worlds;
}

// Looks for version 15's initdb at this one path; a PostgreSQL installed elsewhere counts as
// missing, and outside CI the tests that need it are then skipped.
bool PostgresInstalled() { return access("/usr/lib/postgresql/15/bin/initdb", X_OK) == 0; }

/// The world of a database ("sqlite" or "postgres"); null when this machine has no PostgreSQL and
/// this is not CI (then the test is skipped; in CI it fails).
World* WorldFor(const std::string& database) {
    // Makes the world on the first request and returns the stored one afterwards. A world that
    // failed to start is stored too, with its problem set, so later tests report the same reason
    // at once instead of trying the slow start again. The null for a missing PostgreSQL is
    // returned before anything is stored.
    auto& worlds = Worlds();
    auto found = worlds.find(database);
    if (found != worlds.end()) return found->second.get();
    auto w = std::make_unique<World>();
    std::string url;
    if (database == "postgres") {
        // With CI set the code goes on even without PostgreSQL; the start then fails and is
        // reported through problem, so a build machine cannot skip these tests unnoticed.
        if (!PostgresInstalled() && !std::getenv("CI")) return nullptr;
        w->postgres = std::make_unique<swishmo::test::PostgresCluster>();
        std::string why;
        if (!w->postgres->Start(&why)) w->problem = "PostgreSQL did not start: " + why;
        if (w->problem.empty()) url = w->postgres->CreateDatabase("scores");
    }
    // The rates are set far above what the tests send. With small ones the many rounds and table
    // reads from this one address would get 429 instead of the answer under test.
    if (w->problem.empty() && !w->server.Start({"--workers", "4", "--rate-rounds", "1000", "--rate-reads", "10000"}, url)) w->problem = "server did not start: " + w->server.Log();
    // Taken before the move, which empties w. The World itself stays where it is on the heap, so
    // the pointer remains good for as long as the map holds the entry.
    World* raw = w.get();
    worlds[database] = std::move(w);
    return raw;
}

class Rounds : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // The parameter is the database's name. A skip or a fatal failure in SetUp keeps the test
        // body from running, so the bodies can use world_ and port_ without checking them.
        world_ = WorldFor(GetParam());
        if (!world_) GTEST_SKIP() << "PostgreSQL is not installed (CI would fail here)";
        ASSERT_EQ(world_->problem, "");
        port_ = world_->server.port;
    }
    /// Files the world's good round once (the table test does it; the rest depend on it).
    void NeedGoodRound() {
        // Since goodId is set at the very end, a round that failed half way is tried again by the
        // next test with a fresh ticket. The order is fixed: the ticket gives the spot, the spot
        // gives the script, and the script gives the recording.
        if (world_->goodId.empty()) {
            std::string ticket = FetchTicket(port_);
            ASSERT_NE(ticket, "");
            world_->spot = StartSpot(ticket);
            ASSERT_GT(world_->spot.x, 0);
            world_->goodRecording = PlayTicketed(ticket, RoundScript(world_->spot));
            ASSERT_NE(world_->goodRecording, "");
            world_->goodScore = LocalScore(world_->goodRecording);
            ASSERT_GE(world_->goodScore, 0);
            // The server measures real time against the round's length, as the too_fast case below
            // shows, so the round must be left to age before it is sent.
            WaitRealMsForRounds();
            // The name travels percent-encoded; the tables must show it as "Good Round".
            world_->goodAnswer = PostRound(port_, world_->goodRecording, "Good%20Round");
            ASSERT_EQ(world_->goodAnswer.status, 201) << world_->goodAnswer.body << world_->server.Log();
            world_->goodId = Json(world_->goodAnswer)["id"];
        }
    }
    World* world_ = nullptr;
    int port_ = 0;
};

// How one case's recording and headers are made from a ticket the server gave out.
struct RoundCase {
    // Appears in the failure messages, so that a failing row can be told from the others.
    const char* name;
    std::function<std::string(const std::string& ticket, const std::string& key)> ticketFor;  // null: the server's
    std::function<std::string(const std::string& recording)> edit;                            // null: as played
    std::string script;
    std::string playerName;
    // Extra request headers. An X-Player-Key among them is taken out by the test and replaces the
    // generated player key.
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
    // The expected "error" text; left empty for a 201, where the score is compared instead.
    std::string code;
};

}  // namespace

// Works in three passes: make all recordings side by side, wait once, then send them in turn and
// check status and code. Waiting inside the loop would cost about three seconds a case.
TEST_P(Rounds, EachRefusalAloneWithItsCode) {
    NeedGoodRound();
    // Read from the running server, so that the cases with a wrong day carry a genuine signature
    // and can be refused for their day alone.
    const std::string key = world_->server.Key();
    const Spot spot = world_->spot;
    // Builds the claimed-score header relative to the good round: delta 0 must be accepted, delta
    // 1 must give score_mismatch. This relies on the scripts with 510 and 530 scoring the same as
    // the good round.
    auto claimed = [this](int delta) {
        return std::vector<std::pair<std::string, std::string>>{
            {"X-Claimed-Score", std::to_string(world_->goodScore + delta)}};
    };
    // Each refused row spoils one thing and leaves the rest valid, so its code has a single cause.
    // Recordings are spoiled after play by edit, tickets before play by ticketFor. The oversized
    // row fills up with '#' to (1 << 20) + 1 = 1048577 bytes, one over 1 MiB; the row without
    // results stops at 50000 ms, half way through a round.
    std::vector<RoundCase> cases = {
        {"accepted with its claimed score", nullptr, nullptr, RoundScript(spot, 101000, 510), "Claimed", claimed(0), 201, ""},
        {"quotes and SQL kept literally", nullptr, nullptr, RoundScript(spot, 101000, 520),
         "O'Brien%22%20DROP%20TABLE%20x--", {}, 201, ""},
        {"forged ticket",
         [](const std::string& t, const std::string&) {
             // Changes the last character whatever it was: a final 'A' becomes 'B', anything else
             // becomes 'A'. Writing one fixed letter would now and then leave the ticket as it
             // was.
             std::string forged = t;
             forged.back() = forged.back() == 'A' ? 'B' : 'A';
             return forged;
         },
         nullptr, RoundScript(spot), "Forger", {}, 401, "bad_ticket"},
        {"ticket signed with another key",
         [](const std::string&, const std::string&) { return TicketForDay(std::string(32, 'x'), kFakeDay); }, nullptr,
         RoundScript(spot), "Forger", {}, 401, "bad_ticket"},
        {"expired ticket", [](const std::string&, const std::string& k) { return TicketForDay(k, "2027-01-01"); },
         nullptr, RoundScript(spot), "Late", {}, 401, "expired"},
        {"another day's ticket", [](const std::string&, const std::string& k) { return TicketForDay(k, "2027-01-03"); },
         nullptr, RoundScript(spot), "Early", {}, 401, "expired"},
        {"seed line edited", nullptr,
         [](const std::string& r) {
             // The line reads as a time, the word seed and a number: the time is cut at the first
             // space and the number after the last. Flipping the lowest bit gives a different seed
             // for any value, for example 42 becomes 43 and 43 becomes 42.
             std::string line = SeedLine(r);
             std::string time = line.substr(0, line.find(' '));
             unsigned long seed = std::stoul(line.substr(line.rfind(' ') + 1));
             return ReplaceLine(r, line, time + " seed " + std::to_string(seed ^ 1));
         },
         RoundScript(spot), "Seeder", {}, 422, "wrong_seed"},
        {"reseeded from outside", nullptr,
         [](const std::string& r) {
             // Keeps the genuine seed line and adds a reseed with the same time right behind it,
             // so the ticket's seed still matches and the extra line is the sole difference.
             std::string line = SeedLine(r);
             return ReplaceLine(r, line, line + "\n" + line.substr(0, line.find(' ')) + " reseed 7");
         },
         RoundScript(spot), "Seeder", {}, 422, "wrong_seed"},
        {"another logic version", nullptr,
         [](const std::string& r) { return ReplaceLine(r, "logic ", "logic " + std::to_string(kLogic + 1)); },
         RoundScript(spot), "Old%20Game", {}, 422, "wrong_logic"},
        {"no results screen", nullptr, nullptr, RoundScript(spot, 50000), "Quitter", {}, 422, "no_results"},
        {"claimed score one off", nullptr, nullptr, RoundScript(spot, 101000, 530), "Claimer", claimed(1), 422,
         "score_mismatch"},
        {"garbage", nullptr, [](const std::string&) { return std::string("\x01\x02 not a recording at all\n"); },
         RoundScript(spot), "Garbage", {}, 400, "malformed"},
        {"oversized body", nullptr, [](const std::string& r) { return r + std::string((1 << 20) + 1 - r.size(), '#'); },
         RoundScript(spot), "Big", {}, 413, "too_large"},
        {"name too short", nullptr, nullptr, RoundScript(spot), "ab", {}, 400, "bad_name"},
        {"name too long", nullptr, nullptr, RoundScript(spot), std::string(25, 'n'), {}, 400, "bad_name"},
        {"name with a control character", nullptr, nullptr, RoundScript(spot), "ab%07c", {}, 400, "bad_name"},
        {"name with a direction override", nullptr, nullptr, RoundScript(spot), "ab%E2%80%AEcd", {}, 400, "bad_name"},
        {"bad player key", nullptr, nullptr, RoundScript(spot), "Keyless", {{"X-Player-Key", "short"}}, 400, "bad_key"},
        {"recording edited after play", nullptr,
         [](const std::string& r) {
             // Drops a frame from the middle: the program asks for a frame the recording does not hold.
             size_t at = r.find(" draw\n", r.size() / 2);
             // Finds the start of the line that holds the draw. In "...\n50000 draw\n..." at is
             // the space, lineStart the first 5, and at + 6 steps over " draw\n", so exactly that
             // one line is removed.
             size_t lineStart = r.rfind('\n', at) + 1;
             return r.substr(0, lineStart) + r.substr(at + 6);
         },
         RoundScript(spot), "Editor", {}, 422, "mismatch"},
    };

    // Every case gets its own ticket and recording, made side by side; then the round's real time
    // passes once for all of them.
    std::vector<std::future<std::string>> recordings;
    // Tickets are fetched one after another and the playing runs in threads. The ticket is
    // captured by value because it ends with the loop pass; c may be a reference because cases is
    // not changed and outlives the futures, whose destructors wait for their threads even when an
    // assertion leaves early.
    for (const RoundCase& c : cases) {
        std::string ticket = FetchTicket(port_);
        ASSERT_NE(ticket, "");
        if (c.ticketFor) ticket = c.ticketFor(ticket, key);
        recordings.push_back(std::async(std::launch::async, [ticket, &c] { return PlayTicketed(ticket, c.script); }));
    }
    std::vector<std::string> bodies;
    for (size_t i = 0; i < cases.size(); ++i) {
        // The edit works on a finished recording, so an empty string here means the playing failed
        // and not that the case did its work.
        std::string r = recordings[i].get();
        ASSERT_NE(r, "") << cases[i].name;
        bodies.push_back(cases[i].edit ? cases[i].edit(r) : r);
    }
    // Must come after the last recording is collected. One pause then serves all rows, since every
    // ticket has been out at least that long.
    WaitRealMsForRounds();
    for (size_t i = 0; i < cases.size(); ++i) {
        const RoundCase& c = cases[i];
        std::vector<std::pair<std::string, std::string>> headers = c.headers;
        // Gives every row its own player, for example player-0-key-abcdef, so that the rows do not
        // share one player's entries.
        std::string playerKey = "player-" + std::to_string(i) + "-key-abcdef";
        // PostRound takes the player key as an argument of its own, so the header is moved out of
        // the list rather than sent beside it. erase returns the next element, which is why the
        // iterator advances by hand in the other branch.
        for (auto it = headers.begin(); it != headers.end();)
            if (it->first == "X-Player-Key") {
                playerKey = it->second;
                it = headers.erase(it);
            } else {
                ++it;
            }
        HttpAnswer a = PostRound(port_, bodies[i], c.playerName, playerKey, headers);
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
        if (c.status == 201) {
            // The expected score comes from the very bytes that were sent, not from the good
            // round.
            EXPECT_EQ(Json(a)["score"], LocalScore(bodies[i])) << c.name;
        } else {
            EXPECT_EQ(Code(a), c.code) << c.name << ": " << a.body;
            EXPECT_TRUE(Json(a)["message"].is_string()) << c.name;
        }
    }
    // The name with quotes and SQL in it is shown exactly as sent.
    HttpAnswer daily = Call(port_, "GET", std::string("/api/v1/boards/daily/") + kFakeDay + "?limit=100");
    // The name was sent with %22 and %20, so the row must hold a real quote and real spaces.
    // Finding the table at all also shows that the text was not run as SQL.
    bool literal = false;
    for (const json& row : Json(daily))
        literal = literal || row["name"] == "O'Brien\" DROP TABLE x--";
    EXPECT_TRUE(literal) << daily.body;
}

// Three refusals that depend on history or timing and so do not fit the table of cases: a second
// recording under a spent ticket, a round sent without waiting, and two rounds in one recording.
TEST_P(Rounds, TicketUsedTooFastAndTwoRounds) {
    NeedGoodRound();
    // Another recording under the good round's ticket.
    std::string ticketLine = world_->goodRecording.substr(world_->goodRecording.find("\nticket ") + 8);
    // The search text starts with a newline so that it matches at a line's start; it is 8
    // characters long, which is the step past it. The ticket then runs to the end of its line.
    std::string ticket = ticketLine.substr(0, ticketLine.find('\n'));
    std::string second = PlayTicketed(ticket, RoundScript(world_->spot, 101000, 540));
    ASSERT_NE(second, "");
    // The recordings have to differ, because sending identical bytes again is answered with the
    // first answer and not with ticket_used.
    ASSERT_NE(second, world_->goodRecording);
    HttpAnswer used = PostRound(port_, second, "Again");
    EXPECT_EQ(used.status, 409) << used.body;
    EXPECT_EQ(Code(used), "ticket_used");

    // A round sent the moment it was recorded cannot have been played in real time.
    std::string fresh = PlayTicketed(FetchTicket(port_), RoundScript(world_->spot));
    HttpAnswer fast = PostRound(port_, fresh, "Speedy");
    EXPECT_EQ(fast.status, 422) << fast.body;
    EXPECT_EQ(Code(fast), "too_fast");

    // Two rounds in one recording: played without a ticket from the day's seed (the launcher closes
    // a ticketed recording at the first results screen), then given this ticket's header lines.
    std::string twoTicket = FetchTicket(port_);
    srv::Ticket parsed;
    // Opens the ticket with the server's key to get at its seed, which the play without a ticket
    // needs. Noon of the server's day lies inside the ticket's validity.
    ASSERT_EQ(srv::CheckTicket(world_->server.Key(), twoTicket, FakeMs(kFakeDay, 12), parsed), srv::TicketCheck::Good);
    std::string first = ThrowLines(world_->spot);
    // Play again once the results are up (a basket adds seconds to the round), then throw again.
    const std::string playAgain = "100500 press 540 342\n100550 release 540 342\n";
    std::string state;
    // A first, short run that stops just after the second round has begun. Its state tells where
    // the next ball waits, which the full run has to know before its throw can be written.
    PlayUnticketed(parsed.seed, first + playAgain + "101000 quit\n", &state);
    ASSERT_EQ(StateValue(state, "state"), 1) << state;
    // The text from "waiting_ball" on is read as words: the first swallows the label, the next two
    // are the ball's x and y.
    std::istringstream words(state.substr(state.find("waiting_ball")));
    std::string word;
    Spot next;
    words >> word >> next.x >> next.y;
    std::string two;
    // Tries up to four pulls, from -20 to -140, and keeps the first recording whose second round
    // ends on the results, state 2. The second throw is set at 101500, after the play-again
    // release at 100550, and the recording runs to 205000 to leave room for two rounds.
    for (int dx : {-20, -60, -100, -140}) {  // a pull that throws from the second spot
        next.dx = dx;
        two = PlayUnticketed(parsed.seed, first + playAgain + RoundScript(next, 205000, 101500), &state);
        if (StateValue(state, "state") == 2) break;
    }
    ASSERT_EQ(StateValue(state, "state"), 2) << "the second round did not reach its results: " << state;
    // Makes sure the header is the expected one before it is cut off: "replay-format 1\n" is 16
    // characters, the number used below. The new header carries the ticket whose seed was played,
    // so the seed is right and the count of rounds is what is wrong.
    ASSERT_EQ(two.rfind("replay-format 1\n", 0), 0u);
    two = "replay-format 2\nlogic " + std::to_string(kLogic) + "\nticket " + twoTicket + "\n" + two.substr(16);
    // Sent without a pause, and still the answer must be rounds and not too_fast.
    HttpAnswer rounds = PostRound(port_, two, "Twice");
    EXPECT_EQ(rounds.status, 422) << rounds.body;
    EXPECT_EQ(Code(rounds), "rounds") << rounds.body;
}

TEST_P(Rounds, TheGoodRoundIsListedAndDownloadsByteForByte) {
    NeedGoodRound();
    json answer = Json(world_->goodAnswer);
    EXPECT_EQ(answer["score"], world_->goodScore);
    EXPECT_EQ(answer["board"], "daily");
    EXPECT_EQ(answer["day"], kFakeDay);
    // The exact rank is left open, because other tests file rounds for the same day on this shared
    // server.
    EXPECT_GE(answer["rank"].get<int>(), 1);
    EXPECT_EQ(answer["best"], world_->goodScore);

    // True when the table has a row with the good round's id and that row shows the right name and
    // score; rows of other rounds are passed over.
    auto listed = [this](const json& table) {
        for (const json& row : table)
            if (row["id"] == world_->goodId) return row["name"] == "Good Round" && row["score"] == world_->goodScore;
        return false;
    };
    HttpAnswer daily = Call(port_, "GET", std::string("/api/v1/boards/daily/") + kFakeDay + "?limit=100");
    ASSERT_EQ(daily.status, 200) << daily.body;
    EXPECT_TRUE(listed(Json(daily))) << daily.body;
    HttpAnswer all = Call(port_, "GET", "/api/v1/boards/all?limit=100");
    ASSERT_EQ(all.status, 200) << all.body;
    EXPECT_TRUE(listed(Json(all))) << all.body;
    HttpAnswer around = Call(port_, "GET", std::string("/api/v1/boards/daily/") + kFakeDay + "?limit=3&around=me", "",
                             {{"X-Player-Key", "test-player-key-0001"}});
    EXPECT_TRUE(listed(Json(around))) << around.body;

    HttpAnswer entry = Call(port_, "GET", "/api/v1/rounds/" + world_->goodId);
    ASSERT_EQ(entry.status, 200);
    EXPECT_EQ(Json(entry)["score"], world_->goodScore);
    HttpAnswer replay = Call(port_, "GET", "/api/v1/rounds/" + world_->goodId + "/replay");
    ASSERT_EQ(replay.status, 200);
    EXPECT_EQ(replay.Header("content-type"), "application/x-swishmo-replay");
    // Compared inside EXPECT_TRUE, so a difference prints the short message and not two whole
    // recordings.
    EXPECT_TRUE(replay.body == world_->goodRecording) << "the recording came back changed";

    // The log names neither the player's key nor a ticket's MAC.
    std::string ticketLine = world_->goodRecording.substr(world_->goodRecording.find("\nticket ") + 8);
    // ticketLine still holds the rest of the recording, so the search for the last dot starts at
    // the line's end and goes backwards. The 43 characters after that dot are the MAC.
    std::string mac = ticketLine.substr(ticketLine.rfind('.', ticketLine.find('\n')) + 1, 43);
    std::string log = world_->server.Log();
    EXPECT_EQ(log.find("test-player-key-0001"), std::string::npos);
    EXPECT_EQ(log.find(mac), std::string::npos);

    // The same recording again: the first answer, word for word.
    HttpAnswer again = PostRound(port_, world_->goodRecording, "Good%20Round");
    // Repeating a request whose answer was lost must do no harm: the spent ticket gives 409 for a
    // different recording, but not for the same one.
    EXPECT_EQ(again.status, world_->goodAnswer.status);
    EXPECT_EQ(again.body, world_->goodAnswer.body);
}

// Ends with the row visible again, which matters because the good round is shared with the other
// tests of this database.
TEST_P(Rounds, HideTakesTheRowOutAndUnhideBringsItBack) {
    NeedGoodRound();
    auto inTable = [this] {
        HttpAnswer daily = Call(port_, "GET", std::string("/api/v1/boards/daily/") + kFakeDay + "?limit=100");
        return daily.body.find(world_->goodId) != std::string::npos;
    };
    // Runs the server program as a separate command on the same data folder and database while the
    // server is up, so a change has to reach the running server through what is stored. The result
    // is the shell's status, 0 for success.
    auto run = [this](const std::string& command) {
        std::string line = "'" + BuildDir() + "/swishmo-server' " + command + " " + world_->goodId + " --data '" +
                           world_->server.data + "' --database '" + world_->server.database + "' > /dev/null 2>&1";
        return std::system(line.c_str());
    };
    ASSERT_TRUE(inTable());
    ASSERT_EQ(run("hide"), 0);
    EXPECT_FALSE(inTable());
    // Hiding covers the entry's own address as well as the tables.
    EXPECT_EQ(Call(port_, "GET", "/api/v1/rounds/" + world_->goodId).status, 404);
    ASSERT_EQ(run("unhide"), 0);
    EXPECT_TRUE(inTable());
    EXPECT_NE(run("hide no-such-entry"), 0);
}

// The parameter doubles as the test name's ending and as the key for WorldFor, so a new value must
// consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Databases, Rounds, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

// Uses a cluster and a server of its own, since stopping the shared database would break the other
// tests. The server starts with the database up, so this is about losing a connection and finding
// it again.
TEST(Health, Says503WhileTheDatabaseIsDownAndRecovers) {
    if (!PostgresInstalled() && !std::getenv("CI")) GTEST_SKIP() << "PostgreSQL is not installed";
    swishmo::test::PostgresCluster pg;
    std::string why;
    ASSERT_TRUE(pg.Start(&why)) << why;
    std::string url = pg.CreateDatabase("health");
    ServerRun server;
    ASSERT_TRUE(server.Start({"--read-threads", "1"}, url, false)) << server.Log();
    EXPECT_EQ(Call(server.port, "GET", "/api/v1/health").status, 200);
    pg.Stop();
    HttpAnswer down = Call(server.port, "GET", "/api/v1/health");
    EXPECT_EQ(down.status, 503) << down.body;
    EXPECT_EQ(Json(down)["database"], false) << down.body;
    EXPECT_EQ(Call(server.port, "GET", "/api/v1/boards/all").status, 503);
    ASSERT_TRUE(pg.Restart(&why)) << why;
    int status = 0;
    // The server may need a moment to reconnect, so health is asked up to 50 times with 100 ms
    // between, about five seconds plus the calls, and the loop ends at the first 200.
    for (int i = 0; i < 50 && status != 200; ++i) {
        status = Call(server.port, "GET", "/api/v1/health").status;
        if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status, 200) << server.Log();
    EXPECT_EQ(server.Stop(), 0);
}

// The front: routes, limits, the site. No rounds are played here.
class Front : public ::testing::Test {
protected:
    // One site folder and one server serve all tests of this class. The three forms of the script
    // hold different words, so a body shows which file was picked. The link inside the site points
    // to a file outside it, for the test of paths that leave the folder.
    static void SetUpTestSuite() {
        site_ = TempDir("swishmo-site");
        outside_ = TempDir("swishmo-outside");
        WriteAll(site_ + "/index.html", "<!doctype html><title>Swishmo</title>");
        WriteAll(site_ + "/swishmo.0123abcd.js", "plain script");
        WriteAll(site_ + "/swishmo.0123abcd.js.br", "brotli script");
        WriteAll(site_ + "/swishmo.0123abcd.js.gz", "gzip script");
        WriteAll(outside_ + "/secret.txt", "secret");
        symlink((outside_ + "/secret.txt").c_str(), (site_ + "/link.txt").c_str());
        server_ = new ServerRun;
        ASSERT_TRUE(server_->Start({"--site", site_, "--rate-reads", "1000", "--max-header", "4096"}, "", false))
            << server_->Log();
    }
    static void TearDownTestSuite() {
        // server_ is still null when the setup failed before making it. Otherwise a clean exit is
        // part of what is tested, and the stop comes before the site is deleted.
        if (server_) {
            EXPECT_EQ(server_->Stop(), 0);
        }
        delete server_;
        server_ = nullptr;
        std::system(("rm -rf '" + site_ + "' '" + outside_ + "'").c_str());
    }
    // Puts the target into the request line exactly as given, so that odd paths reach the server
    // unchanged. Connection: close makes the server end the exchange after one answer.
    static HttpAnswer Raw(const std::string& target) {
        return ParseAnswer(Exchange(server_->port, "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    }
    // Owned by the class: made in SetUpTestSuite and deleted in TearDownTestSuite. It is static
    // because gtest makes a new object for each test.
    static ServerRun* server_;
    static std::string site_, outside_;
};
ServerRun* Front::server_ = nullptr;
std::string Front::site_, Front::outside_;

TEST_F(Front, UnknownRoutesAndEntriesAre404Json) {
    int port = server_->port;
    // Mixes unknown routes, a wrong API version, ids that do not exist, an id with a dot and a
    // missing page; a client gets the same JSON answer for each of them.
    for (const char* target : {"/api/v1/nothing", "/api/v1/", "/api/v2/boards/all", "/api/v1/rounds/AAAAAAAAAAAAAAAA",
                               "/api/v1/rounds/AAAAAAAAAAAAAAAA/replay", "/api/v1/boards/weekly/2027-01-02",
                               "/api/v1/rounds/a.b", "/nothing-here.html"}) {
        HttpAnswer a = Call(port, "GET", target);
        EXPECT_EQ(a.status, 404) << target;
        EXPECT_EQ(Code(a), "not_found") << target << " " << a.body;
    }
    // The date is well formed but February has no 30th day, so the calendar has to be checked and
    // not just the pattern.
    EXPECT_EQ(Code(Call(port, "GET", "/api/v1/boards/daily/2027-02-30")), "bad_day");
    EXPECT_EQ(Code(Call(port, "GET", "/api/v1/boards/all?limit=0")), "bad_limit");
    // A known path with the wrong method is 405, to be told apart from an unknown path.
    EXPECT_EQ(Call(port, "DELETE", "/api/v1/boards/all").status, 405);
    EXPECT_EQ(Call(port, "GET", "/api/v1/rounds").status, 405);
    EXPECT_EQ(Code(Call(port, "POST", "/api/v1/tickets", "{\"board\":\"weekly\"}")), "bad_board");
    EXPECT_EQ(Code(Call(port, "POST", "/api/v1/tickets", "{not json")), "malformed");
}

TEST_F(Front, TicketsHealthAndMetrics) {
    int port = server_->port;
    HttpAnswer t = Call(port, "POST", "/api/v1/tickets", "{\"board\":\"daily\"}");
    ASSERT_EQ(t.status, 200);
    json j = Json(t);
    srv::Ticket parsed;
    // The check below uses the server's own issue time, so it does not depend on how this
    // program's clock compares with the server's.
    long long issued = j["issued"];
    EXPECT_EQ(srv::CheckTicket(server_->Key(), j["ticket"], issued, parsed), srv::TicketCheck::Good);
    EXPECT_EQ(j["seed"], srv::DaySeed(server_->Key(), j["day"]));
    EXPECT_EQ(j["logic"], kLogic);
    EXPECT_EQ(j["resets_at"], srv::NextMidnightIso(issued));
    // The log must not give away a ticket that could still be used.
    EXPECT_EQ(server_->Log().find(j["ticket"].get<std::string>()), std::string::npos);

    HttpAnswer health = Call(port, "GET", "/api/v1/health");
    EXPECT_EQ(health.status, 200);
    // Compares the whole object, so an added field fails here as well as a wrong value.
    EXPECT_EQ(Json(health), (json{{"ok", true}, {"database", true}, {"logic", kLogic}}));
    // Sent for its effect on the counters: the metrics checked below need a 404 on an unknown
    // route, and the test should not rely on another test having made one.
    Call(port, "GET", "/api/v1/nothing");
    HttpAnswer metrics = Call(port, "GET", "/api/v1/metrics");
    EXPECT_EQ(metrics.status, 200);
    EXPECT_NE(metrics.body.find("swishmo_requests_total{route=\"tickets\",status=\"200\"}"), std::string::npos);
    EXPECT_NE(metrics.body.find("swishmo_requests_total{route=\"unknown\",status=\"404\"}"), std::string::npos);
    EXPECT_NE(metrics.body.find("swishmo_playback_queue_length 0"), std::string::npos);
    EXPECT_NE(metrics.body.find("swishmo_verification_seconds_count"), std::string::npos);
}

TEST_F(Front, ServesTheSiteWithTypesEncodingsAndCaching) {
    HttpAnswer index = Call(server_->port, "GET", "/");
    ASSERT_EQ(index.status, 200);
    EXPECT_EQ(index.body, "<!doctype html><title>Swishmo</title>");
    EXPECT_EQ(index.Header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(index.Header("cache-control"), "no-cache");

    // With both encodings accepted brotli wins; q=0 forbids brotli although it is named; an empty
    // header gets the plain file.
    struct Case {
        const char* acceptEncoding;
        const char* body;
        const char* encoding;
    } cases[] = {{"gzip, deflate, br", "brotli script", "br"},
                 {"gzip", "gzip script", "gzip"},
                 {"br;q=0, gzip", "gzip script", "gzip"},
                 {"", "plain script", ""}};
    for (const Case& c : cases) {
        HttpAnswer a = Call(server_->port, "GET", "/swishmo.0123abcd.js", "", {{"Accept-Encoding", c.acceptEncoding}});
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, c.body) << c.acceptEncoding;
        EXPECT_EQ(a.Header("content-encoding"), c.encoding) << c.acceptEncoding;
        // Expected on the plain answer too; without it a shared cache could hand a compressed body
        // to a client that cannot read it.
        EXPECT_EQ(a.Header("vary"), "Accept-Encoding");
        EXPECT_EQ(a.Header("content-type"), "text/javascript; charset=utf-8");
        // The name carries a hash, so the file may be kept for a year (31536000 s is 365 days)
        // without asking again. The index has a fixed name and therefore gets no-cache.
        EXPECT_EQ(a.Header("cache-control"), "public, max-age=31536000, immutable");
    }
    HttpAnswer head = Call(server_->port, "HEAD", "/index.html");
    EXPECT_EQ(head.status, 200);
    // 37 is the length of the index page written in the setup. HEAD must report it while sending
    // no body, so changing that page means changing this number.
    EXPECT_EQ(head.Header("content-length"), "37");
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(Call(server_->port, "POST", "/index.html", "x").status, 405);
}

TEST_F(Front, SitePathsThatLeaveTheFolderAreRefused) {
    // Climbs out with plain dots, percent-encoded dots and slashes and backslashes, then tries a
    // NUL byte inside a name and the link planted in the setup.
    for (const char* target : {"/../" , "/..%2fswishmo-outside/secret.txt", "/%2e%2e/etc/passwd", "/%2E%2E/etc/passwd",
                               "/.%2e/etc/passwd", "/a%5c..%5csecret.txt", "/..\\etc\\passwd", "/index.html%00.js",
                               "/link.txt", "/../../../../etc/passwd"}) {
        HttpAnswer a = Raw(target);
        // Either status will do; what counts is that no file content comes back. An answer that
        // repeated the requested path would fail too wherever that path contains "secret".
        EXPECT_TRUE(a.status == 404 || a.status == 400) << target << " " << a.status;
        EXPECT_EQ(a.body.find("secret"), std::string::npos) << target;
        EXPECT_EQ(a.body.find("root:"), std::string::npos) << target;
    }
}

TEST_F(Front, KeepsTheConnectionAliveBetweenRequests) {
    // Both requests go out in one write. The second asks for the connection to be closed, which
    // ends the exchange.
    std::string two = "GET /api/v1/health HTTP/1.1\r\nHost: x\r\n\r\n"
                      "GET /index.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    std::string raw = Exchange(server_->port, two);
    HttpAnswer first = ParseAnswer(raw);
    EXPECT_EQ(first.status, 200);
    // Starts at 1 to skip the first answer's own status line at 0 and find where the second one
    // begins.
    size_t second = raw.find("HTTP/1.1", 1);
    ASSERT_NE(second, std::string::npos) << raw;
    HttpAnswer page = ParseAnswer(raw.substr(second));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<!doctype html><title>Swishmo</title>");
}

TEST_F(Front, OversizedHeadersAndBadRequestsAreRefused) {
    // 5000 bytes of filler exceed the 4096 given as --max-header when the server was started.
    HttpAnswer big = Call(server_->port, "GET", "/api/v1/health", "", {{"X-Filler", std::string(5000, 'a')}});
    EXPECT_EQ(big.status, 431);
    HttpAnswer garbage = ParseAnswer(Exchange(server_->port, "NOT HTTP AT ALL\r\n\r\n"));
    EXPECT_EQ(garbage.status, 400);
    EXPECT_EQ(Code(garbage), "malformed");
    // Declared larger than any round: refused before the body is read.
    HttpAnswer declared = ParseAnswer(Exchange(
        server_->port, "POST /api/v1/rounds HTTP/1.1\r\nHost: x\r\nContent-Length: 104857600\r\n\r\nreplay-format 2\n"));
    EXPECT_EQ(declared.status, 413);
}

// Uses up the reads first and then still gets both rounds through, which shows that the two limits
// are counted apart. The refused garbage counts against the round limit although it is answered
// with 400.
TEST(FrontLimits, EachBucketBeyondItsRateGets429WithRetryAfter) {
    ServerRun server;
    ASSERT_TRUE(server.Start({"--rate-reads", "3", "--rate-rounds", "2"}, "", false)) << server.Log();
    auto read = [&server] { return Call(server.port, "GET", "/api/v1/boards/all"); };
    auto round = [&server] { return PostRound(server.port, "not a recording"); };
    struct Case {
        const char* bucket;
        std::function<HttpAnswer()> call;
        int allowed, status;
    } cases[] = {{"reads", read, 3, 200}, {"rounds", round, 2, 400}};
    for (const Case& c : cases) {
        for (int i = 0; i < c.allowed; ++i) EXPECT_EQ(c.call().status, c.status) << c.bucket;
        HttpAnswer limited = c.call();
        EXPECT_EQ(limited.status, 429) << c.bucket;
        EXPECT_EQ(Code(limited), "rate_limited") << c.bucket;
        EXPECT_GE(std::atoi(limited.Header("retry-after").c_str()), 1) << c.bucket;
    }
    // Health stays answerable for the operator's probes.
    EXPECT_EQ(Call(server.port, "GET", "/api/v1/health").status, 200);
    EXPECT_EQ(server.Stop(), 0);
}

TEST(FrontLimits, ForwardedAddressesCountOnlyFromTheTrustedProxy) {
    auto readAs = [](int port, const std::string& forwarded) {
        return Call(port, "GET", "/api/v1/boards/all", "", {{"X-Forwarded-For", forwarded}}).status;
    };
    ServerRun proxied;
    ASSERT_TRUE(proxied.Start({"--rate-reads", "2", "--trust-proxy", "127.0.0.1"}, "", false)) << proxied.Log();
    EXPECT_EQ(readAs(proxied.port, "10.0.0.1"), 200);
    EXPECT_EQ(readAs(proxied.port, "192.0.2.9, 10.0.0.1"), 200);
    EXPECT_EQ(readAs(proxied.port, "10.0.0.1"), 429);  // the last address is the client's
    EXPECT_EQ(readAs(proxied.port, "10.0.0.1, 10.0.0.2"), 200);
    EXPECT_EQ(proxied.Stop(), 0);

    ServerRun direct;
    ASSERT_TRUE(direct.Start({"--rate-reads", "2"}, "", false)) << direct.Log();
    EXPECT_EQ(readAs(direct.port, "10.0.0.1"), 200);
    EXPECT_EQ(readAs(direct.port, "10.0.0.2"), 200);
    EXPECT_EQ(readAs(direct.port, "10.0.0.3"), 429);  // not believed: all three are the peer's
    EXPECT_EQ(direct.Stop(), 0);
}

TEST(FrontLimits, RefusesToStartWithAKeyOthersCanRead) {
    ServerRun first;
    ASSERT_TRUE(first.Start({}, "", false)) << first.Log();
    EXPECT_EQ(first.Stop(), 0);
    std::string key = first.data + "/ticket.key";
    struct stat st;
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions. The first start makes the key,
    // so this checks what the server itself sets.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(first.data.c_str(), &st), 0);
    // 077 picks out the bits for group and others, all of which must be off on the folder.
    EXPECT_EQ(st.st_mode & 077, 0u);
    chmod(key.c_str(), 0644);
    // Started as a bare child on the same data folder, because the point is to see it exit. It
    // writes to the first server's log, which is why first.Log() holds its message.
    Child again;
    ASSERT_TRUE(again.Start({BuildDir() + "/swishmo-server", "--listen", "127.0.0.1:0", "--data", first.data},
                            {}, first.log));
    EXPECT_EQ(again.Wait(10000), 1);
    EXPECT_NE(first.Log().find("open to other users"), std::string::npos) << first.Log();
}

TEST(FrontLimits, ConnectionsBeyondTheCapAreClosed) {
    ServerRun server;
    ASSERT_TRUE(server.Start({"--max-connections", "2"}, "", false)) << server.Log();
    // Opens a loopback connection and sends nothing, so it takes up one of the server's places
    // until the caller closes it.
    auto connect = [&server] {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(server.port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    };
    int idle1 = connect(), idle2 = connect();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Both places are taken by the idle connections. Status 0 means no HTTP answer came back; the
    // pause before gives the server time to accept the first two.
    EXPECT_EQ(Call(server.port, "GET", "/api/v1/health", "", {}, 2000).status, 0);
    ::close(idle1);
    int status = 0;
    // The server needs a moment to notice the closed connection, so the request is repeated, up to
    // 20 times at 50 ms, until the place is free.
    for (int i = 0; i < 20 && status != 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        status = Call(server.port, "GET", "/api/v1/health", "", {}, 2000).status;
    }
    EXPECT_EQ(status, 200);
    ::close(idle2);
    EXPECT_EQ(server.Stop(), 0);
}

TEST(FrontLimits, ASlowClientIsCutOffAfterTheReadTimeout) {
    ServerRun server;
    ASSERT_TRUE(server.Start({"--read-timeout", "300"}, "", false)) << server.Log();
    auto started = std::chrono::steady_clock::now();
    // Announces 100 bytes and sends 3. Exchange would give up by itself after 5000 ms, so ending
    // in under 4 s shows that the server cut the connection, its limit being 300 ms.
    std::string raw = Exchange(server.port, "POST /api/v1/rounds HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc", 5000);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << "the connection was held";
    EXPECT_EQ(server.Stop(), 0);
}

// A stand-in for the launcher's verify host that takes its time and finishes every round with score 7.
std::string SlowHost(const std::string& dir, double seconds) {
    std::string path = dir + "/slow-host.sh";
    // Speaks the host's side of the exchange: it first says ready with the logic version, then for
    // each request reads a line with a word and a size, takes that many characters of body,
    // sleeps, and prints a result closed by "end". The recording's content is not looked at.
    WriteAll(path, "#!/bin/bash\n"
                   "echo \"ready " + std::to_string(kLogic) + "\"\n"
                   "while read -r word size; do\n"
                   "  IFS= read -r -d '' -N \"$size\" body\n"
                   "  sleep " + std::to_string(seconds) + "\n"
                   "  printf 'status finished\\nscore 7\\nstate 2\\nrounds 1\\nlength 0\\ncpu 0.01\\nend\\n'\n"
                   "done\n");
    chmod(path.c_str(), 0755);
    return path;
}

TEST(Queue, AFullQueueAnswers503AndSigtermDrains) {
    std::string dir = TempDir("swishmo-slow");
    ServerRun server;
    // One worker and one waiting place make the full state reachable with three requests, and 1.5
    // s of play leaves room for the 300 ms pauses between them.
    ASSERT_TRUE(server.Start({"--launcher", SlowHost(dir, 1.5), "--no-sandbox", "--workers", "1", "--queue", "1"}, "",
                             false))
        << server.Log();
    std::vector<std::string> recordings;
    Spot spot;
    for (int i = 0; i < 4; ++i) {
        std::string ticket = FetchTicket(server.port);
        // The first ticket's spot serves all four recordings, since tickets of one day share the
        // day's seed. The last script argument, 500 to 530, makes the recordings differ.
        if (i == 0) spot = StartSpot(ticket);
        recordings.push_back(PlayTicketed(ticket, RoundScript(spot, 101000, 500 + i * 10)));
        ASSERT_NE(recordings.back(), "");
    }
    // i is copied because it ends with the call, while the server and recordings are used by
    // reference and outlive the futures. The player keys differ by number.
    auto post = [&](int i) {
        return std::async(std::launch::async, [&, i] {
            return PostRound(server.port, recordings[i], "Queued", "queue-player-key-" + std::to_string(i));
        });
    };
    // One round being played, one waiting: a third finds the queue full.
    auto first = post(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto second = post(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    HttpAnswer full = PostRound(server.port, recordings[2], "Queued", "queue-player-key-2");
    EXPECT_EQ(full.status, 503) << full.body;
    EXPECT_EQ(Code(full), "busy");
    EXPECT_GE(std::atoi(full.Header("retry-after").c_str()), 1);
    // Waits for both answers before the next part, so that the worker and the waiting place are
    // free again.
    EXPECT_EQ(first.get().status, 201);
    EXPECT_EQ(second.get().status, 201);

    // SIGTERM with one round in play and one waiting: the first is finished and answered, the
    // waiting one refused, and the server exits cleanly.
    auto playing = post(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto waiting = post(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // About 600 ms after the first of the two was sent, so with 1.5 s of play it is still running
    // and the other is still waiting.
    server.child.Signal(SIGTERM);
    HttpAnswer played = playing.get(), refused = waiting.get();
    EXPECT_EQ(played.status, 201) << played.body;
    EXPECT_EQ(refused.status, 503) << refused.body;
    EXPECT_EQ(Code(refused), "shutting_down");
    EXPECT_EQ(server.child.Wait(10000), 0) << server.Log();
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(Sandbox, AHostileLauncherReachesNothingAndIsRefused) {
    // The stand-in is told what to attack: the server's port (known before it starts), its key file
    // and its data folder.
    std::string dir = TempDir("swishmo-hostile");
    std::string data = TempDir("swishmo-hostile-data");
    // The script must contain the port before the server starts, so the port is chosen here and
    // passed on instead of letting the server pick one.
    int port = FreePort();
    std::string text = ReadAll(SourceDir() + "/tests/server/playback/hostile-launcher.sh");
    ASSERT_FALSE(text.empty());
    auto put = [&text](const std::string& from, const std::string& to) {
        // Replaces every occurrence and goes on searching behind the inserted text, so a
        // replacement that contained the placeholder could not loop forever.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    put("@PORT@", std::to_string(port));
    put("@KEY_FILE@", data + "/ticket.key");
    put("@DATA_DIR@", data);
    put("@LOGIC@", std::to_string(kLogic));
    // The path lies in a fresh temporary folder, which makes it a distinctive text to look for
    // among the running processes at the end.
    std::string hostile = dir + "/swishmo";
    WriteAll(hostile, text);
    chmod(hostile.c_str(), 0755);

    ServerRun server;
    std::vector<std::string> argv = {BuildDir() + "/swishmo-server", "--listen", "127.0.0.1:" + std::to_string(port),
                                     "--data", data, "--launcher", hostile, "--workers", "1", "--play-wall", "2000"};
    std::string log = data + ".log";
    // The variable is planted in the server's environment, to be there for a launcher that tries
    // to read what the server was started with.
    ASSERT_TRUE(server.child.Start(argv, {"SWISHMO_TEST_SECRET=do-not-leak"}, log));
    std::string line;
    // The first line of output is the sign that the server is ready; asking for a ticket earlier
    // could find no one listening.
    ASSERT_TRUE(server.child.ReadLine(line, 20000)) << ReadAll(log);
    std::string key = ReadAll(data + "/ticket.key");
    ASSERT_EQ(key.size(), 32u);

    std::string ticket = FetchTicket(port);
    std::string recording = PlayTicketed(ticket, RoundScript(StartSpot(ticket)));
    ASSERT_NE(recording, "");
    HttpAnswer refused = PostRound(port, recording, "Hostile", "hostile-player-key-1");
    // The lower bound also catches a request that got no answer, which would show as status 0.
    EXPECT_GE(refused.status, 400) << refused.body;
    EXPECT_NE(refused.status, 201);
    // Its connection would have shown as a request for a page.
    HttpAnswer metrics = Call(port, "GET", "/api/v1/metrics");
    EXPECT_EQ(metrics.body.find("route=\"site\""), std::string::npos) << metrics.body;

    // The key must be unchanged byte for byte, and no file named intruder may have appeared in the
    // data folder or beside the launcher.
    EXPECT_EQ(ReadAll(data + "/ticket.key"), key);
    EXPECT_NE(access((data + "/intruder").c_str(), F_OK), 0);
    EXPECT_NE(access((dir + "/intruder").c_str(), F_OK), 0);
    EXPECT_EQ(server.child.Stop(), 0) << ReadAll(log);
    // Nothing the stand-in started outlives the server.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Looks for the script's full path in all command lines, after a short pause that lets ended
    // processes disappear.
    EXPECT_EQ(ProcessesMentioning(hostile), 0);
    std::system(("rm -rf '" + dir + "' '" + data + "' '" + log + "'").c_str());
}
