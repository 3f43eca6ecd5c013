// The program's random generator (system/Random.h) and the C library's rand() and srand() over it.
// The shared library exports them and is loaded before the C library, so the program's calls, made
// through the dynamic linker's global scope, land here; the web build links them in instead of its
// C library's.

#include "system/Random.h"

namespace Host {
namespace System {
namespace detail {

namespace {
SeedFilter seedFilter = nullptr;
const int kLag = 31;           // r[i] reaches back to r[i - 31]...
const int kShortLag = 3;       // ...and to r[i - 3]
const int kDiscarded = 310;    // results thrown away after seeding
}  // namespace

void AdditiveRandom::Seed(uint32_t seed) {
    // A zero seed would make every word zero: it is taken as 1.
    if (seed == 0) seed = 1;
    ring_[0] = seed;
    // Words 1..30: 16807 * previous mod (2^31 - 1), by Schrage's method so nothing overflows. The
    // seed enters as a signed 32-bit word: seeds from 2^31 up start from a negative one.
    int64_t word = static_cast<int32_t>(seed);
    for (int i = 1; i < kLag; ++i) {
        int64_t hi = word / 127773;
        int64_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        ring_[i] = static_cast<uint32_t>(word);
    }
    // Words 31..33 repeat the first three; the recurrence starts at word 34.
    for (int i = kLag; i < kWords; ++i) ring_[i] = ring_[i - kLag];
    next_ = 0;
    for (int i = 0; i < kDiscarded; ++i) Next();
}

int AdditiveRandom::Next() {
    // ring_[next_] holds r[i - 34]; r[i - 31] and r[i - 3] are 3 and 31 places on.
    uint32_t value = ring_[(next_ + kWords - kLag) % kWords] + ring_[(next_ + kWords - kShortLag) % kWords];
    ring_[next_] = value;
    next_ = (next_ + 1) % kWords;
    return static_cast<int>(value >> 1);
}

AdditiveRandom& ProgramRandom() {
    static AdditiveRandom generator;
    return generator;
}

void SetSeedFilter(SeedFilter filter) { seedFilter = filter; }

void SeedProgramRandom(uint32_t seed) { ProgramRandom().Seed(seedFilter ? seedFilter(seed) : seed); }

}  // namespace detail
}  // namespace System
}  // namespace Host

extern "C" {

__attribute__((visibility("default"))) int rand(void) { return Host::System::detail::ProgramRandom().Next(); }

__attribute__((visibility("default"))) void srand(unsigned int seed) {
    Host::System::detail::SeedProgramRandom(seed);
}

}  // extern "C"
