// The score database as the results screen uses it: one GetHighestScore per drawn frame, each
// opening the file, querying and closing it again. Also one stored best score per call, for scale.

#include <benchmark/benchmark.h>

#include <cstdlib>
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

}  // namespace

SWISHMO_BENCH_BASELINE();
BENCHMARK(BM_GetHighestScore);
BENCHMARK(BM_UpdateHighestScore)->Unit(benchmark::kMillisecond);
