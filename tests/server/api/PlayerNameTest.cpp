// Player names and keys: what is taken (normalised), and what is refused with which complaint.

#include <gtest/gtest.h>

#include "api/Player.h"

using namespace swishmo::server;

// Checks ReadPlayerName and IsGoodPlayerKey directly, with no server running. Each table row feeds
// a percent-encoded header to ReadPlayerName, which returns whether it took the name and fills in
// either the name or the complaint. The key checks probe both length limits and the character set.
TEST(PlayerName, TakesLettersDigitsAndQuotesLiterally) {
    struct Case {
        const char* header;
        const char* name;
    } cases[] = {
        {"Ann", "Ann"},
        {"Ann%20Lee", "Ann Lee"},
        {"O'Brien%22%20DROP%20TABLE%20x--", "O'Brien\" DROP TABLE x--"},
        {"J%C3%BCrgen", "J\xC3\xBCrgen"},                 // ü
        {"Ju%CC%88rgen", "J\xC3\xBCrgen"},                // u + combining diaeresis: NFKC composes it
        {"%EF%BC%A1%EF%BC%A2%EF%BC%A3", "ABC"},           // full-width letters fold to ASCII
        {"%E5%BC%B5%E4%B8%89%E8%B1%90", "\xE5\xBC\xB5\xE4\xB8\x89\xE8\xB1\x90"},
        {"abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"},  // 24
        {"a_b.c-1", "a_b.c-1"},
    };
    for (const Case& c : cases) {
        // Declared afresh for each row, so text left by an earlier row cannot satisfy this one.
        std::string name, problem;
        EXPECT_TRUE(ReadPlayerName(c.header, name, problem)) << c.header << ": " << problem;
        // Compares bytes after decoding and normalising: Ju%CC%88rgen must come out with the
        // single two-byte letter C3 BC.
        EXPECT_EQ(name, c.name) << c.header;
    }
}

TEST(PlayerName, RefusesWithTheReason) {
    struct Case {
        const char* header;
        const char* complaint;
    } cases[] = {
        {"", "shorter"},
        {"ab", "shorter"},
        {"abcdefghijklmnopqrstuvwxy", "longer"},  // 25
        {"%07abc", "control"},
        {"abc%0Adef", "control"},
        {"abc%E2%80%AEdef", "invisible"},  // right-to-left override
        {"abc%E2%80%8Bdef", "invisible"},  // zero-width space
        {"%20abc", "space"},
        {"abc%20", "space"},
        {"a<b>c", "only"},
        {"x');--", "only"},
        {"abc%", "read"},
        {"abc%zz", "read"},
        {"abc%FF%FE", "read"},  // not UTF-8
        {"%CC%88abc", "only"},  // a mark with no letter before it
    };
    for (const Case& c : cases) {
        std::string name, problem;
        EXPECT_FALSE(ReadPlayerName(c.header, name, problem)) << c.header;
        // Only a fragment of the complaint is matched, so its wording may change as long as that
        // word stays.
        EXPECT_NE(problem.find(c.complaint), std::string::npos) << c.header << ": " << problem;
    }
}

TEST(PlayerKey, IsSixteenToOneHundredTwentyEightSafeCharacters) {
    EXPECT_TRUE(IsGoodPlayerKey(std::string(16, 'a')));
    EXPECT_TRUE(IsGoodPlayerKey(std::string(128, '_')));
    EXPECT_TRUE(IsGoodPlayerKey("abcDEF0123456789-_"));
    // One below and one above the accepted lengths of 16 and 128.
    EXPECT_FALSE(IsGoodPlayerKey(std::string(15, 'a')));
    EXPECT_FALSE(IsGoodPlayerKey(std::string(129, 'a')));
    // Both strings are 17 characters long, within the limits, so only the space or the quote can
    // cause the refusal.
    EXPECT_FALSE(IsGoodPlayerKey("abcdefghijklmno p"));
    EXPECT_FALSE(IsGoodPlayerKey("abcdefghijklmnop'"));
}
