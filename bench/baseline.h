// The baseline every benchmark is measured against: one full-frame memory copy (800x480x4 bytes),
// run in the same process so that figures are ratios, not absolute times.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

inline void BM_Baseline_FullFrameMemcpy(benchmark::State& state) {
    const size_t bytes = 800 * 480 * 4;
    std::vector<unsigned char> from(bytes, 0x5a), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// Registers the baseline in a benchmark program (use once per program, at file scope).
#define SWISHMO_BENCH_BASELINE() BENCHMARK(BM_Baseline_FullFrameMemcpy)
