// The score database as the results screen uses it: one GetHighestScore per drawn frame, each
// opening the file, querying and closing it again. Also one stored best score per call, and the
// commit of one save in SQLite's two sync settings side by side: FULL, which the store used before
// (the folder is not synced after the journal is deleted), and EXTRA, which it uses now.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

#include "baseline.h"
#include "store/ScoreDbManager.h"

namespace {

// A temporary data folder for the run, removed again when the program ends.
struct BenchDataFolder {
    std::string path;
    BenchDataFolder() {
        char name[] = "/tmp/swishmo-bench-scoredb-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        path = name;
    }
    ~BenchDataFolder() {
        unlink(DbFile().c_str());
        rmdir(path.c_str());
    }
    std::string DbFile() const { return path + "/Swishmo.Db"; }
};

// A fresh database holding a best score and a background.
void UseFreshDataFolder() {
    static BenchDataFolder folder;
    setenv("SWISHMO_HOME_DIR", folder.path.c_str(), 1);
    unlink(folder.DbFile().c_str());
    if (!ScoreDbManager::UpdateHighestScore(4321) || !ScoreDbManager::UpdateIndexOfBg(2)) std::abort();
}

void BM_GetHighestScore(benchmark::State& state) {
    UseFreshDataFolder();
    for (auto _ : state) {
        int score = 0;
        bool found = ScoreDbManager::GetHighestScore(score);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(score);
    }
}

// A new best each time: a full write transaction with its journal and syncs.
void BM_UpdateHighestScore(benchmark::State& state) {
    UseFreshDataFolder();
    int score = 5000;
    for (auto _ : state) {
        bool stored = ScoreDbManager::UpdateHighestScore(++score);
        benchmark::DoNotOptimize(stored);
    }
}

// One save as the store commits it (a write transaction updating the best score) on a connection
// held open, with PRAGMA synchronous at state.range(0): 2 = FULL, 3 = EXTRA.
void BM_CommitSaveAtSyncLevel(benchmark::State& state) {
    UseFreshDataFolder();
    std::string file = std::string(std::getenv("SWISHMO_HOME_DIR")) + "/Swishmo.Db";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
    std::string level = "PRAGMA synchronous=" + std::to_string(state.range(0));
    if (sqlite3_exec(db, level.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    int score = 5000;
    for (auto _ : state) {
        std::string save = "BEGIN IMMEDIATE; UPDATE Score SET value = " + std::to_string(++score) + " WHERE type = 1; COMMIT";
        if (sqlite3_exec(db, save.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    }
    sqlite3_close(db);
}

}  // namespace

SWISHMO_BENCH_BASELINE();
BENCHMARK(BM_GetHighestScore);
BENCHMARK(BM_UpdateHighestScore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitSaveAtSyncLevel)->ArgName("synchronous")->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
