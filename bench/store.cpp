// The score server's table reads on a day's board of 1,000 and of 1,000,000 rounds, on SQLite and on
// a private PostgreSQL cluster on loopback: the top 20, the rows around a player and a player's rank.
// Each read at 1,000,000 rounds also reports "x_1k", its time over the same read's at 1,000 rounds on
// the same database in this run; the goal is at most 2. A board is filled in one import of generated
// rounds (tiny recordings): one day, four rounds for every three players, scores in steps of 25
// around a middle, times spread over the day.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "baseline.h"
#include "server/support/Postgres.h"
#include "store/Store.h"

namespace {

using swishmo::server::RoundRecord;
using swishmo::server::Store;

const char* const kDay = "2027-01-02";
const long long kDayStart = 1798848000000LL;  // 2027-01-02 00:00 UTC

std::string Numbered(const char* prefix, long long n) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%08lld", prefix, n);
    return text;
}

enum Database { kSqlite, kPostgres };

// The cluster of the PostgreSQL boards, started on first use and stopped at the end of the run.
swishmo::test::PostgresCluster* Cluster(std::string& why) {
    static swishmo::test::PostgresCluster cluster;
    static bool started = cluster.Start(&why);
    return started ? &cluster : nullptr;
}

// A board of `rounds` rounds, made once per database and size and kept for the run.
struct Board {
    std::string folder;
    std::unique_ptr<Store> store;
    std::string problem;  // why there is no store
    long long players = 0;
    double fillSeconds = 0;

    Board(Database database, long long rounds) {
        char name[] = "/tmp/swishmo-bench-store-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        folder = name;
        std::string url = folder + "/scores.db";
        if (database == kPostgres) {
            swishmo::test::PostgresCluster* cluster = Cluster(problem);
            url = cluster ? cluster->CreateDatabase("board_" + std::to_string(rounds)) : std::string();
            if (url.empty()) {
                problem = "PostgreSQL did not start: " + problem;
                return;
            }
        }
        store = swishmo::server::OpenStore(url, problem);
        if (!store) return;
        players = std::max(1LL, rounds * 3 / 4);
        std::mt19937_64 random(static_cast<unsigned long long>(rounds));
        std::normal_distribution<double> steps(60.0, 24.0);
        long long made = 0;
        const auto start = std::chrono::steady_clock::now();
        store->ImportRounds([&](RoundRecord& round) {
            if (made == rounds) return false;
            round.id = Numbered("r", made);
            round.ticketId = Numbered("t", made);
            round.recordingHash = Numbered("h", made);
            round.board = "daily";
            round.day = kDay;
            // Players in order (the order rounds are filed in changes no read; it keeps the fill quick).
            round.playerHash = Numbered("p", made * players / rounds);
            round.name = "Player";
            round.score = 25 * static_cast<int>(std::clamp(std::lround(steps(random)), 0L, 200L));
            round.at = kDayStart + static_cast<long long>(random() % 86400000ULL);
            round.recording = "r";
            round.answer = "{}";
            ++made;
            return true;
        });
        fillSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ~Board() {
        store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Board& BoardOf(Database database, long long rounds) {
    static std::map<std::pair<Database, long long>, std::unique_ptr<Board>> boards;
    std::unique_ptr<Board>& board = boards[{database, rounds}];
    if (!board) board = std::make_unique<Board>(database, rounds);
    return *board;
}

// Players of the board in a fixed random order (some may have no round: their reads are cheaper,
// as they are for a server asked about a stranger).
std::vector<std::string> SomePlayers(const Board& board) {
    std::mt19937_64 random(7);
    std::vector<std::string> players;
    for (int i = 0; i < 4096; ++i)
        players.push_back(
            Numbered("p", static_cast<long long>(random() % static_cast<unsigned long long>(board.players))));
    return players;
}

// The median of some figures.
double Median(std::vector<double> figures) {
    std::sort(figures.begin(), figures.end());
    return figures[figures.size() / 2];
}

// Runs read once per iteration. At 1,000 rounds it keeps the time per iteration of every run long
// enough to count (repetitions included); at 1,000,000 it reports its own over their median as x_1k.
template <typename Read>
void MeasureRead(benchmark::State& state, Database database, const char* kind, Read read) {
    static std::map<std::pair<Database, std::string>, std::vector<double>> perIterationAt1k;
    const long long rounds = state.range(0);
    Board& board = BoardOf(database, rounds);
    if (!board.store) {
        state.SkipWithError(board.problem.c_str());
        return;
    }
    const std::vector<std::string> players = SomePlayers(board);
    size_t next = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        read(*board.store, players[next]);
        next = (next + 1) % players.size();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perIteration =
        seconds / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["fill_s"] = board.fillSeconds;
    std::vector<double>& small = perIterationAt1k[{database, kind}];
    if (rounds == 1000 && state.iterations() >= 1000) small.push_back(perIteration);
    if (rounds != 1000 && !small.empty()) state.counters["x_1k"] = perIteration / Median(small);
}

template <Database database>
void BM_DailyTop20(benchmark::State& state) {
    MeasureRead(state, database, "top", [](Store& store, const std::string&) {
        auto rows = store.DailyTable("daily", kDay, 20, "");
        benchmark::DoNotOptimize(rows.data());
    });
}

template <Database database>
void BM_DailyRank(benchmark::State& state) {
    MeasureRead(state, database, "rank", [](Store& store, const std::string& player) {
        auto standing = store.DailyStanding("daily", kDay, player);
        benchmark::DoNotOptimize(standing);
    });
}

template <Database database>
void BM_DailyAround(benchmark::State& state) {
    MeasureRead(state, database, "around", [](Store& store, const std::string& player) {
        auto rows = store.DailyTable("daily", kDay, 11, player);
        benchmark::DoNotOptimize(rows.data());
    });
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgName("rounds")->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
}

}  // namespace

SWISHMO_BENCH_BASELINE();
BENCHMARK(BM_DailyTop20<kSqlite>)->Name("BM_SqliteDailyTop20")->Apply(Sizes);
BENCHMARK(BM_DailyRank<kSqlite>)->Name("BM_SqliteDailyRank")->Apply(Sizes);
BENCHMARK(BM_DailyAround<kSqlite>)->Name("BM_SqliteDailyAround")->Apply(Sizes);
BENCHMARK(BM_DailyTop20<kPostgres>)->Name("BM_PostgresDailyTop20")->Apply(Sizes);
BENCHMARK(BM_DailyRank<kPostgres>)->Name("BM_PostgresDailyRank")->Apply(Sizes);
BENCHMARK(BM_DailyAround<kPostgres>)->Name("BM_PostgresDailyAround")->Apply(Sizes);
