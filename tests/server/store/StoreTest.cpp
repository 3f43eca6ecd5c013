// The store's behaviour on SQLite and PostgreSQL alike: filing and reading rounds, the day's and the
// all-time tables with their ties and hidden entries, standings, refusals, literal names and bytes,
// and concurrent writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "StoreTestSupport.h"

namespace swishmo {
namespace server {
namespace {

using Ids = std::vector<std::string>;

Ids IdsOf(const std::vector<TableRow>& rows) {
    Ids ids;
    for (const TableRow& row : rows) ids.push_back(row.id);
    return ids;
}

std::vector<int> RanksOf(const std::vector<TableRow>& rows) {
    std::vector<int> ranks;
    for (const TableRow& row : rows) ranks.push_back(row.rank);
    return ranks;
}

void File(Store& store, const RoundRecord& round) {
    ASSERT_EQ(store.InsertRound(round, nullptr), InsertOutcome::Inserted) << round.id;
}

using StoreTest = StoreOnBothTest;

TEST_P(StoreTest, FiledRoundReadsBackWholeAndByItsKeys) {
    RoundRecord round = MakeRound("a", "p1", 1250, 1798891200123LL, "Ann");
    File(store(), round);

    std::optional<RoundRecord> full = store().FindRound("r-a", true, false);
    ASSERT_TRUE(full);
    EXPECT_EQ(std::tie(full->id, full->ticketId, full->board, full->day, full->playerHash, full->name),
              std::tie(round.id, round.ticketId, round.board, round.day, round.playerHash, round.name));
    EXPECT_EQ(std::tie(full->score, full->at, full->recordingHash, full->recording, full->answer, full->hidden),
              std::tie(round.score, round.at, round.recordingHash, round.recording, round.answer, round.hidden));

    std::optional<RoundRecord> light = store().FindRound("r-a", false, false);
    ASSERT_TRUE(light);
    EXPECT_TRUE(light->recording.empty());
    std::optional<RoundRecord> byHash = store().FindByRecordingHash("h-a");
    ASSERT_TRUE(byHash);
    EXPECT_EQ(byHash->id, "r-a");
    EXPECT_EQ(byHash->answer, round.answer);
    EXPECT_TRUE(byHash->recording.empty());

    EXPECT_TRUE(store().TicketUsed("t-a"));
    EXPECT_FALSE(store().TicketUsed("t-b"));
    EXPECT_FALSE(store().FindRound("r-b", true, true));
    EXPECT_FALSE(store().FindByRecordingHash("h-b"));
    EXPECT_TRUE(store().Ping());
}

TEST_P(StoreTest, UsedTicketAndSameRecordingWriteNothing) {
    File(store(), MakeRound("a", "p1", 1000, 5000));

    struct Case {
        const char* what;
        RoundRecord round;
        InsertOutcome outcome;
    };
    RoundRecord otherRecordingSameTicket = MakeRound("b", "p1", 2000, 6000);
    otherRecordingSameTicket.ticketId = "t-a";
    RoundRecord sameRecordingOtherTicket = MakeRound("c", "p2", 3000, 7000);
    sameRecordingOtherTicket.recordingHash = "h-a";
    RoundRecord sameRecordingSameTicket = MakeRound("d", "p1", 1000, 8000);
    sameRecordingSameTicket.ticketId = "t-a";
    sameRecordingSameTicket.recordingHash = "h-a";
    const Case cases[] = {
        {"another recording on a used ticket", otherRecordingSameTicket, InsertOutcome::TicketUsed},
        {"the same recording on another ticket", sameRecordingOtherTicket, InsertOutcome::SameRecording},
        {"the same recording sent again", sameRecordingSameTicket, InsertOutcome::SameRecording},
    };
    for (const Case& c : cases) {
        RoundRecord existing;
        EXPECT_EQ(store().InsertRound(c.round, &existing), c.outcome) << c.what;
        if (c.outcome == InsertOutcome::SameRecording) {
            EXPECT_EQ(existing.id, "r-a") << c.what;
            EXPECT_EQ(existing.answer, "{\"id\":\"r-a\"}") << c.what;
        }
        EXPECT_FALSE(store().FindRound(c.round.id, false, true)) << c.what;
    }
    std::vector<TableRow> table = store().DailyTable("daily", "2027-01-02", 10, "");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].score, 1000);
}

TEST_P(StoreTest, DayTableHoldsEachPlayersBestWithTiesToTheEarlierRound) {
    const long long t = 1798891200000LL;  // 2027-01-02 12:00 UTC
    const RoundRecord rounds[] = {
        MakeRound("p1-low", "p1", 500, t + 1000, "Ann"),
        MakeRound("p1-best", "p1", 1500, t + 2000, "Ann"),
        MakeRound("p1-later-tie", "p1", 1500, t + 3000, "Ann"),  // same score later: not the best
        MakeRound("p2", "p2", 1500, t + 1500, "Bob"),            // same score, earlier than p1's
        MakeRound("p3", "p3", 2000, t + 9000, "Cid"),
        MakeRound("p4-b", "p4", 1500, t + 1500, "Dee"),  // same score and time as p2: id decides
        MakeRound("p5", "p5", 25, t, "Eve"),
    };
    for (const RoundRecord& round : rounds) File(store(), round);
    RoundRecord otherDay = MakeRound("other-day", "p6", 9000, t);
    otherDay.day = "2027-01-03";
    File(store(), otherDay);

    std::vector<TableRow> table = store().DailyTable("daily", "2027-01-02", 20, "");
    EXPECT_EQ(IdsOf(table), (Ids{"r-p3", "r-p2", "r-p4-b", "r-p1-best", "r-p5"}));
    EXPECT_EQ(RanksOf(table), (std::vector<int>{1, 2, 3, 4, 5}));
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[1].name, "Bob");
    EXPECT_EQ(table[1].at, t + 1500);
    EXPECT_EQ(IdsOf(store().DailyTable("daily", "2027-01-02", 2, "")), (Ids{"r-p3", "r-p2"}));
    EXPECT_TRUE(store().DailyTable("daily", "2027-01-02", 0, "").empty());
    EXPECT_TRUE(store().DailyTable("daily", "2027-01-04", 20, "").empty());

    // Each player's standing is their row's place.
    const std::map<std::string, Standing> standings = {{"p3", {1, 2000}}, {"p2", {2, 1500}}, {"p4", {3, 1500}},
                                                       {"p1", {4, 1500}}, {"p5", {5, 25}},   {"nobody", {0, 0}}};
    for (const auto& entry : standings) {
        Standing s = store().DailyStanding("daily", "2027-01-02", entry.first);
        EXPECT_EQ(std::make_pair(s.rank, s.best), std::make_pair(entry.second.rank, entry.second.best)) << entry.first;
    }
    Standing elsewhere = store().DailyStanding("daily", "2027-01-03", "p6");
    EXPECT_EQ(std::make_pair(elsewhere.rank, elsewhere.best), std::make_pair(1, 9000));
}

TEST_P(StoreTest, RowsAroundAPlayerAreCentredOnTheirRow) {
    // Ten players, p0 best (score 1000) down to p9 (score 100), and two of them tied at 500.
    for (int i = 0; i < 10; ++i) {
        const int score = i == 6 ? 500 : 1000 - 100 * i;
        File(store(), MakeRound("p" + std::to_string(i), "p" + std::to_string(i), score, 1000 + i));
    }
    struct Case {
        const char* around;
        int limit;
        std::vector<int> ranks;
    };
    const Case cases[] = {
        {"p4", 5, {3, 4, 5, 6, 7}},   // the middle
        {"p5", 4, {5, 6, 7, 8}},      // an even count leaves the extra row after
        {"p6", 3, {6, 7, 8}},         // tied with p5, behind it
        {"p0", 5, {1, 2, 3, 4, 5}},   // the top: all rows after
        {"p9", 5, {6, 7, 8, 9, 10}},  // the bottom: all rows before
        {"p3", 1, {4}},               // only the row itself
        {"p2", 50, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"stranger", 3, {1, 2, 3}},  // no row: the top
        {"", 3, {1, 2, 3}},
    };
    const std::vector<TableRow> full = store().DailyTable("daily", "2027-01-02", 10, "");
    for (const Case& c : cases) {
        std::vector<TableRow> rows = store().DailyTable("daily", "2027-01-02", c.limit, c.around);
        EXPECT_EQ(RanksOf(rows), c.ranks) << c.around << " limit " << c.limit;
        for (const TableRow& row : rows) {
            ASSERT_GE(row.rank, 1);
            EXPECT_EQ(row.id, full[static_cast<size_t>(row.rank - 1)].id) << c.around << " rank " << row.rank;
        }
    }
}

TEST_P(StoreTest, AllTimeTableHoldsEachPlayersBestOverAllDays) {
    RoundRecord a1 = MakeRound("a1", "pa", 800, 100);
    RoundRecord a2 = MakeRound("a2", "pa", 1200, 200);
    a2.day = "2027-01-03";
    RoundRecord b1 = MakeRound("b1", "pb", 1200, 150);  // ties with a2 and is earlier
    RoundRecord c1 = MakeRound("c1", "pc", 300, 50);
    c1.day = "2027-01-05";
    for (const RoundRecord& round : {a1, a2, b1, c1}) File(store(), round);

    EXPECT_EQ(IdsOf(store().AllTimeTable(10)), (Ids{"r-b1", "r-a2", "r-c1"}));
    EXPECT_EQ(IdsOf(store().AllTimeTable(1)), (Ids{"r-b1"}));
    EXPECT_TRUE(store().AllTimeTable(0).empty());
}

TEST_P(StoreTest, HiddenRoundsLeaveTheTablesAndComeBack) {
    File(store(), MakeRound("a-best", "pa", 2000, 100));
    File(store(), MakeRound("a-next", "pa", 700, 200));
    File(store(), MakeRound("b", "pb", 1000, 300));
    File(store(), MakeRound("c", "pc", 500, 400));
    const std::string day = "2027-01-02";

    struct Step {
        const char* id;
        bool hidden;
        Ids dayTable;
        Ids allTime;
        int rankOfC;
    };
    const Step steps[] = {
        {"r-a-best", true, {"r-b", "r-a-next", "r-c"}, {"r-b", "r-a-next", "r-c"}, 3},
        {"r-a-next", true, {"r-b", "r-c"}, {"r-b", "r-c"}, 2},
        {"r-a-best", true, {"r-b", "r-c"}, {"r-b", "r-c"}, 2},  // hidden twice: no change
        {"r-a-next", false, {"r-b", "r-a-next", "r-c"}, {"r-b", "r-a-next", "r-c"}, 3},
        {"r-a-best", false, {"r-a-best", "r-b", "r-c"}, {"r-a-best", "r-b", "r-c"}, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.hidden ? "hide " : "show ") + step.id);
        ASSERT_TRUE(store().SetHidden(step.id, step.hidden));
        EXPECT_EQ(IdsOf(store().DailyTable("daily", day, 10, "")), step.dayTable);
        EXPECT_EQ(IdsOf(store().AllTimeTable(10)), step.allTime);
        EXPECT_EQ(store().DailyStanding("daily", day, "pc").rank, step.rankOfC);
        EXPECT_EQ(static_cast<bool>(store().FindRound(step.id, false, false)), !step.hidden);
        std::optional<RoundRecord> kept = store().FindRound(step.id, true, true);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->hidden, step.hidden);
        EXPECT_FALSE(kept->recording.empty());
    }
    EXPECT_FALSE(store().SetHidden("r-nothing", true));
}

TEST_P(StoreTest, AnswerIsMadeFromTheStandingThatIncludesTheRound) {
    File(store(), MakeRound("first", "p1", 900, 100));
    RoundRecord round = MakeRound("second", "p2", 400, 200);
    Standing standing;
    auto answer = [](const Standing& s) {
        return "rank " + std::to_string(s.rank) + " best " + std::to_string(s.best);
    };
    ASSERT_EQ(store().InsertRound(round, answer, nullptr, &standing), InsertOutcome::Inserted);
    EXPECT_EQ(std::make_pair(standing.rank, standing.best), std::make_pair(2, 400));

    RoundRecord existing;
    EXPECT_EQ(store().InsertRound(round, answer, &existing, nullptr), InsertOutcome::SameRecording);
    EXPECT_EQ(existing.answer, "rank 2 best 400");
}

TEST_P(StoreTest, NamesAreKeptLiterally) {
    const std::string names[] = {
        "O'Brien",                         // a quote
        "Robert'); DROP TABLE rounds;--",  // SQL
        "\"quoted\" \\ back",              // double quotes and a backslash
        "100% _under_",                    // LIKE's wildcards
        "?1 $1 :name",                     // parameter markers of both databases
        "Zoë Ünïcødé 名前",                // beyond ASCII
    };
    for (int i = 0; i < 6; ++i)
        File(store(), MakeRound("n" + std::to_string(i), "p" + std::to_string(i), 100 * (i + 1), 1, names[i]));
    std::vector<TableRow> table = store().DailyTable("daily", "2027-01-02", 10, "");
    ASSERT_EQ(table.size(), 6u);
    for (size_t k = 0; k < table.size(); ++k) EXPECT_EQ(table[k].name, names[5 - k]);
    for (int k = 0; k < 6; ++k) {
        std::optional<RoundRecord> round = store().FindRound("r-n" + std::to_string(k), false, false);
        ASSERT_TRUE(round);
        EXPECT_EQ(round->name, names[k]);
    }
}

TEST_P(StoreTest, RecordingBytesComeBackByteForByte) {
    std::string bytes;
    for (int repeat = 0; repeat < 3; ++repeat)
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    struct Case {
        const char* ticket;
        std::string recording;
    };
    const Case cases[] = {{"all", bytes}, {"nul", std::string("\0\0x\0", 4)}, {"empty", std::string()}};
    for (const Case& c : cases) {
        RoundRecord round = MakeRound(c.ticket, std::string("p-") + c.ticket, 100, 1);
        round.recording = c.recording;
        File(store(), round);
        std::optional<RoundRecord> back = store().FindRound(round.id, true, false);
        ASSERT_TRUE(back) << c.ticket;
        EXPECT_EQ(back->recording, c.recording) << c.ticket;
    }
}

TEST_P(StoreTest, ConcurrentWritersOfOneTicketFileItOnce) {
    const int writers = 10;
    struct Case {
        const char* what;
        bool sameRecording;
        InsertOutcome others;
    };
    const Case cases[] = {{"one ticket, different recordings", false, InsertOutcome::TicketUsed},
                          {"one recording sent by all", true, InsertOutcome::SameRecording}};
    // Each case a few times over: a race shows only now and then.
    std::vector<Case> runs;
    for (int repeat = 0; repeat < 10; ++repeat) runs.insert(runs.end(), std::begin(cases), std::end(cases));
    int round = 0;
    for (const Case& c : runs) {
        ++round;
        std::vector<std::unique_ptr<Store>> stores;
        for (int i = 0; i < writers; ++i) stores.push_back(OpenAgain());
        std::atomic<int> ready{0};
        std::vector<InsertOutcome> outcomes(writers);
        std::vector<std::string> errors(writers);
        std::vector<std::thread> threads;
        for (int i = 0; i < writers; ++i) {
            threads.emplace_back([&, i] {
                const std::string me = c.sameRecording ? "same" : std::to_string(i);
                const std::string key = std::to_string(round) + "-" + std::to_string(i);
                RoundRecord mine = MakeRound(key, "p" + key, 100 * (i + 1), 10 + i);
                mine.ticketId = "t-shared-" + std::to_string(round);
                mine.recordingHash = "h-" + std::to_string(round) + "-" + me;
                ++ready;
                while (ready < writers) std::this_thread::yield();
                try {
                    outcomes[i] = stores[i]->InsertRound(mine, nullptr);
                } catch (const StoreError& e) {
                    errors[i] = e.what();
                }
            });
        }
        for (std::thread& t : threads) t.join();
        int inserted = 0;
        for (int i = 0; i < writers; ++i) {
            EXPECT_EQ(errors[i], "") << c.what;
            if (outcomes[i] == InsertOutcome::Inserted)
                ++inserted;
            else
                EXPECT_EQ(outcomes[i], c.others) << c.what;
        }
        EXPECT_EQ(inserted, 1) << c.what;
    }
    EXPECT_EQ(store().DailyTable("daily", "2027-01-02", 50, "").size(), static_cast<size_t>(round));
}

// The brute-force table: every visible round, best per player, sorted by the table's order.
std::vector<RoundRecord> ExpectedDayTable(const std::vector<RoundRecord>& rounds, const std::string& day) {
    auto better = [](const RoundRecord& a, const RoundRecord& b) {
        return std::make_tuple(-a.score, a.at, a.id) < std::make_tuple(-b.score, b.at, b.id);
    };
    std::map<std::string, RoundRecord> best;
    for (const RoundRecord& round : rounds) {
        if (round.hidden || round.day != day) continue;
        auto found = best.find(round.playerHash);
        if (found == best.end() || better(round, found->second)) best[round.playerHash] = round;
    }
    std::vector<RoundRecord> table;
    for (const auto& entry : best) table.push_back(entry.second);
    std::sort(table.begin(), table.end(), better);
    return table;
}

// Many rounds on few scores, near and far apart, and times close together (within a few seconds)
// and far apart (hours), some hidden: every standing and row must match the brute-force table, both as filed one by
// one and as imported in one go.
TEST_P(StoreTest, RanksMatchTheFullSortFiledOneByOneAndImported) {
    std::mt19937 random(20270102);
    const long long base = 1798887600000LL;  // 2027-01-02 11:00 UTC
    const long long spreads[] = {900, 5000, 70000, 3000000, 40000000};
    const int scores[] = {0, 25, 375, 400, 425, 800, 1175, 2000};  // a few on each side of 400 and 800
    std::vector<RoundRecord> rounds;
    for (int i = 0; i < 400; ++i) {
        RoundRecord round = MakeRound("m" + std::to_string(i), "p" + std::to_string(random() % 120),
                                      scores[random() % (sizeof scores / sizeof scores[0])],
                                      base + static_cast<long long>(random() % spreads[i % 5]));
        if (i % 50 == 7) round.day = "2027-01-03";
        rounds.push_back(round);
    }
    for (const RoundRecord& round : rounds) File(store(), round);
    for (size_t i = 0; i < rounds.size(); i += 9) {
        rounds[i].hidden = true;
        ASSERT_TRUE(store().SetHidden(rounds[i].id, true));
    }
    for (size_t i = 0; i < rounds.size(); i += 27) {
        rounds[i].hidden = false;
        ASSERT_TRUE(store().SetHidden(rounds[i].id, false));
    }

    std::string why;
    const std::string importUrl = FreshUrl(why);
    ASSERT_FALSE(importUrl.empty()) << why;
    std::string error;
    std::unique_ptr<Store> imported = OpenStore(importUrl, error);
    ASSERT_TRUE(imported) << error;
    size_t next = 0;
    imported->ImportRounds([&](RoundRecord& round) {
        if (next == rounds.size()) return false;
        round = rounds[next++];
        return true;
    });

    const std::vector<RoundRecord> expected = ExpectedDayTable(rounds, "2027-01-02");
    for (Store* s : {&store(), imported.get()}) {
        SCOPED_TRACE(s == imported.get() ? "imported" : "filed one by one");
        std::vector<TableRow> table = s->DailyTable("daily", "2027-01-02", 1000, "");
        ASSERT_EQ(table.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(table[k].id, expected[k].id) << "row " << k;
            Standing standing = s->DailyStanding("daily", "2027-01-02", expected[k].playerHash);
            EXPECT_EQ(standing.rank, static_cast<int>(k) + 1) << expected[k].playerHash;
            EXPECT_EQ(standing.best, expected[k].score);
        }
    }
}

TEST_P(StoreTest, ImportRefusesARoundFiledAlreadyAndWritesNothing) {
    File(store(), MakeRound("old", "p1", 100, 1));
    std::vector<RoundRecord> batch = {MakeRound("new", "p2", 200, 2), MakeRound("old", "p3", 300, 3)};
    size_t next = 0;
    EXPECT_THROW(store().ImportRounds([&](RoundRecord& round) {
        if (next == batch.size()) return false;
        round = batch[next++];
        return true;
    }),
                 StoreError);
    EXPECT_FALSE(store().FindRound("r-new", false, true));
    EXPECT_EQ(IdsOf(store().DailyTable("daily", "2027-01-02", 10, "")), (Ids{"r-old"}));
}

TEST_P(StoreTest, OpeningAgainAndAtOnceKeepsTheSchemaAndRounds) {
    File(store(), MakeRound("kept", "p1", 100, 1));
    store_.reset();
    std::unique_ptr<Store> again = OpenAgain();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->FindRound("r-kept", true, false));

    // Several processes' first opens of one new database at the same moment.
    std::string why;
    const std::string url = FreshUrl(why);
    ASSERT_FALSE(url.empty()) << why;
    std::vector<std::string> errors(5);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < errors.size(); ++i)
        threads.emplace_back([&, i] {
            std::string error;
            std::unique_ptr<Store> s = OpenStore(url, error);
            if (!s) errors[i] = error.empty() ? "no store" : error;
        });
    for (std::thread& t : threads) t.join();
    for (const std::string& error : errors) EXPECT_EQ(error, "");
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, StoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
}  // namespace server
}  // namespace swishmo
