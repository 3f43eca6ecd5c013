// A small seeded random source for the asset generators, so that every run paints the same pictures
// and synthesises the same sounds. Depends on nothing.
#pragma once

#include <cstdint>

namespace paint {

/// A small xorshift generator: the same seed gives the same pictures and sounds on every run.
class Random {
public:
    /// Small seeds are spread over the whole state first, so that the first numbers are random too.
    explicit Random(uint64_t seed) {
        uint64_t z = seed + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        state_ = (z ^ (z >> 31)) | 1;
    }
    uint64_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    /// Uniform in [0, 1).
    double Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

private:
    uint64_t state_;
};

}  // namespace paint
