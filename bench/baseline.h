// The baseline every benchmark is measured against: one full-frame memory copy (800x480x4 bytes),
// run in the same process so that figures are ratios, not absolute times. Benchmarks of frames drawn
// at output scale N (named "...AtScale/N") are measured against the copy of an 800N x 480N frame.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

inline void CopyFrames(benchmark::State& state, size_t bytes) {
    std::vector<unsigned char> from(bytes, 0x5a), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

inline void BM_Baseline_FullFrameMemcpy(benchmark::State& state) { CopyFrames(state, 800 * 480 * 4); }

/// The frame copy at output scale state.range(0).
inline void BM_Baseline_FullFrameMemcpyAtScale(benchmark::State& state) {
    const size_t scale = static_cast<size_t>(state.range(0));
    CopyFrames(state, 800 * scale * 480 * scale * 4);
}

// Registers the baseline in a benchmark program (use once per program, at file scope).
#define SWISHMO_BENCH_BASELINE() BENCHMARK(BM_Baseline_FullFrameMemcpy)
// Registers the baseline for frames at output scale n ("BM_Baseline_FullFrameMemcpyAtScale/n").
#define SWISHMO_BENCH_BASELINE_AT_SCALE(n) BENCHMARK(BM_Baseline_FullFrameMemcpyAtScale)->Arg(n)
