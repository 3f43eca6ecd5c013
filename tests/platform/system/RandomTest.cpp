// The core's random generator against the desktop C library's own rand(), bit for bit, and the proof
// that rand() and srand() called by name (as the program calls them) reach the core's generator.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "system/Random.h"

using namespace Host::System::detail;

namespace {

typedef int (*RandFunction)();
typedef void (*SrandFunction)(unsigned int);

// The C library's own functions, looked up in the library itself, past the core's.
struct CLibraryRandom {
    CLibraryRandom() {
        handle = dlopen("libc.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (!handle) return;
        rand = reinterpret_cast<RandFunction>(dlsym(handle, "rand"));
        srand = reinterpret_cast<SrandFunction>(dlsym(handle, "srand"));
    }
    ~CLibraryRandom() {
        if (handle) dlclose(handle);
    }
    void* handle = nullptr;
    RandFunction rand = nullptr;
    SrandFunction srand = nullptr;
};

TEST(RandomTest, DrawsWhatTheCLibraryDrawsForEverySeed) {
    CLibraryRandom c;
    ASSERT_NE(c.rand, nullptr) << dlerror();
    ASSERT_NE(c.srand, nullptr);
    ASSERT_NE(reinterpret_cast<void*>(c.rand), reinterpret_cast<void*>(&rand)) << "the core's rand found, not the C library's";
    // Zero (taken as 1), the seeds the tests use, both sides of 2^31 - 1 (the seeding's modulus) and
    // of 2^31, the largest seed, and a time of day.
    const uint32_t seeds[] = {0u,          1u,          7u,          58u,         12345u,      2147483646u,
                              2147483647u, 2147483648u, 2147483649u, 4294967295u, 1797864797u};
    for (uint32_t seed : seeds) {
        c.srand(seed);
        AdditiveRandom core;
        core.Seed(seed);
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(core.Next(), c.rand()) << "seed " << seed << ", draw " << i;
    }
}

TEST(RandomTest, AnUnseededGeneratorDrawsAsSeedOne) {
    CLibraryRandom c;
    ASSERT_NE(c.srand, nullptr);
    c.srand(1);
    AdditiveRandom core;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(core.Next(), c.rand()) << "draw " << i;
}

uint32_t seenSeed = 0;
int seedings = 0;
uint32_t NoteAndReplace(uint32_t seed) {
    seenSeed = seed;
    ++seedings;
    return 58;
}

TEST(RandomTest, RandAndSrandByNameAreTheCoresAndPassItsSeedFilter) {
    SetSeedFilter(NoteAndReplace);
    std::srand(7);
    SetSeedFilter(nullptr);
    EXPECT_EQ(seenSeed, 7u);
    EXPECT_EQ(seedings, 1);
    // The filter's seed is the one applied: the draws are seed 58's, from the core's generator.
    AdditiveRandom expected;
    expected.Seed(58);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(std::rand(), expected.Next()) << "draw " << i;
    ASSERT_EQ(ProgramRandom().Next(), expected.Next());
}

}  // namespace
