// The one random generator of every backend: C's rand() and srand() are defined by the core with the
// desktop C library's additive feedback algorithm, so one seed draws the same numbers everywhere.
// A seed filter lets the recorder note each seeding and a replay give its recorded seed instead.
// Depends on nothing (no C library header: this unit defines rand and srand itself).
#pragma once

#include <cstdint>

namespace Host {
namespace System {
namespace detail {

/// The additive feedback generator r[i] = r[i-3] + r[i-31] (mod 2^32) over 31 words seeded by the
/// minimal standard generator, its first 310 results discarded; each result is r[i] >> 1.
class AdditiveRandom {
public:
    AdditiveRandom() { Seed(1); }
    void Seed(uint32_t seed);
    /// The next number, 0 to 2147483647.
    int Next();

private:
    static const int kWords = 34;  // the 31 words of the recurrence and the 3 it reaches back past them
    uint32_t ring_[kWords];
    int next_ = 0;  // ring index of the word the next result is computed into
};

/// The generator rand() and srand() use.
AdditiveRandom& ProgramRandom();

/// Called by srand with the seed asked for; returns the seed to apply. Null: the seed as asked.
typedef uint32_t (*SeedFilter)(uint32_t seed);
void SetSeedFilter(SeedFilter filter);

/// Seeds the program's generator as srand does, through the filter.
void SeedProgramRandom(uint32_t seed);

}  // namespace detail
}  // namespace System
}  // namespace Host
