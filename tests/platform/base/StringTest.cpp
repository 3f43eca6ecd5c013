// Host::Base::String: appending numbers and text, inserting, removing ranges, suffixes, and the UTF-8
// conversions the backends rely on.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Host/Base.h"

using namespace Host;
using Host::Base::String;

namespace {

// Copies by length and not up to a terminator, so a wrong GetLength or a stray embedded zero shows
// up in the comparison.
std::wstring Text(const String& s) { return std::wstring(s.GetPointer(), static_cast<size_t>(s.GetLength())); }

// The leading "x" proves that the digits are appended and do not replace the text. INT_MIN is the
// hard case: its magnitude does not fit in an int, so plain negation before converting would
// overflow.
TEST(String, AppendIntInDecimal) {
    struct Case {
        int value;
        const wchar_t* expected;
    } cases[] = {
        {0, L"0"},       {7, L"7"},           {-7, L"-7"},
        {1250, L"1250"}, {-300, L"-300"},     {INT_MAX, L"2147483647"},
        {INT_MIN, L"-2147483648"},
    };
    for (const Case& c : cases) {
        String s(L"x");
        EXPECT_EQ(s.Append(c.value), E_SUCCESS);
        EXPECT_EQ(Text(s), std::wstring(L"x") + c.expected) << c.value;
    }
}

TEST(String, AppendsTextAndCharacters) {
    String s;
    EXPECT_EQ(s.GetLength(), 0);
    s.Append(String(L"12"));
    // Must pick the character overload: taken as an int, L'.' is 46 and the text would end up as
    // "12465".
    s.Append(L'.');
    s.Append(L"5");
    s.Append(String());
    EXPECT_EQ(Text(s), L"12.5");
    // The cast selects the wide pointer overload. A null pointer is refused and the text stays as
    // it was, whereas the constructor below turns null into an empty string.
    EXPECT_EQ(s.Append(static_cast<const wchar_t*>(nullptr)), E_INVALID_ARG);
    EXPECT_EQ(Text(s), L"12.5");
    EXPECT_EQ(String(static_cast<const wchar_t*>(nullptr)).GetLength(), 0);
}

// The clock text is built by inserting a '.' two places from the end and a leading '0'.
TEST(String, InsertAtEveryPositionAndRefusedOutside) {
    struct Case {
        int index;
        const wchar_t* expected;
    } cases[] = {{0, L".123"}, {1, L"1.23"}, {3, L"123."}};
    // Index 3 equals the length and is still valid: it appends. Index 4 and -1, tried below, are
    // refused by both Insert overloads without touching the text.
    for (const Case& c : cases) {
        String s(L"123");
        EXPECT_EQ(s.Insert(L'.', c.index), E_SUCCESS);
        EXPECT_EQ(Text(s), c.expected) << c.index;
    }
    for (int bad : {-1, 4}) {
        String s(L"123");
        EXPECT_EQ(s.Insert(L'.', bad), E_OUT_OF_RANGE) << bad;
        EXPECT_EQ(s.Insert(String(L"ab"), bad), E_OUT_OF_RANGE) << bad;
        EXPECT_EQ(Text(s), L"123");
    }
    String s(L"15");
    EXPECT_EQ(s.Insert(String(L"0."), 0), E_SUCCESS);
    EXPECT_EQ(Text(s), L"0.15");
}

// A start equal to the length is accepted with count 0, but a start of 7 is refused even then. In
// the last case 1 + INT_MAX does not fit in an int, so the range check must not rely on that sum.
// A refused call removes nothing, not even the part that lies inside.
TEST(String, RemoveRanges) {
    struct Case {
        int start, count;
        result expected;
        const wchar_t* after;
    } cases[] = {
        {0, 0, E_SUCCESS, L"abcdef"},  {0, 1, E_SUCCESS, L"bcdef"},      {5, 1, E_SUCCESS, L"abcde"},
        {2, 2, E_SUCCESS, L"abef"},    {0, 6, E_SUCCESS, L""},           {6, 0, E_SUCCESS, L"abcdef"},
        {5, 2, E_OUT_OF_RANGE, L"abcdef"}, {7, 0, E_OUT_OF_RANGE, L"abcdef"}, {-1, 1, E_OUT_OF_RANGE, L"abcdef"},
        {1, -1, E_OUT_OF_RANGE, L"abcdef"}, {1, INT_MAX, E_OUT_OF_RANGE, L"abcdef"},
    };
    for (const Case& c : cases) {
        String s(L"abcdef");
        EXPECT_EQ(s.Remove(c.start, c.count), c.expected) << c.start << "+" << c.count;
        EXPECT_EQ(Text(s), c.after) << c.start << "+" << c.count;
    }
}

TEST(String, EndsWithIsCaseSensitiveAndWhole) {
    String name(L"/Res/background1.png");
    EXPECT_TRUE(name.EndsWith(String(L"png")));
    EXPECT_TRUE(name.EndsWith(String(L".png")));
    EXPECT_TRUE(name.EndsWith(String(L"")));
    EXPECT_TRUE(name.EndsWith(name));
    EXPECT_FALSE(name.EndsWith(String(L"PNG")));
    EXPECT_FALSE(name.EndsWith(String(L"jpg")));
    // The suffix is longer than the text, so the comparison must not start before the first
    // character.
    EXPECT_FALSE(String(L"ng").EndsWith(String(L"png")));
    EXPECT_TRUE(name.StartsWith(String(L"/Res/")));
    // The second argument is the offset where the match begins: from 1 the text reads "Res/",
    // without the slash. An offset of 100, past the end, gives false and no read outside the text.
    EXPECT_FALSE(name.StartsWith(String(L"/Res/"), 1));
    EXPECT_FALSE(name.StartsWith(String(L"x"), 100));
}

TEST(String, ComparisonAndHash) {
    EXPECT_TRUE(String(L"90.00") == String("90.00"));
    EXPECT_TRUE(String(L"a") != String(L"b"));
    EXPECT_TRUE(String(L"a") < String(L"b"));
    EXPECT_TRUE(String(L"abc").Equals(String(L"abc")));
    // Equal strings must hash alike whichever constructor built them, or a hashed lookup would
    // miss them.
    EXPECT_EQ(String(L"abc").GetHashCode(), String("abc").GetHashCode());
    // Equals takes any Object, so it has to cope with one that is not a String.
    Base::Object other;
    EXPECT_FALSE(String(L"abc").Equals(other));
}

TEST(String, Utf8RoundTrip) {
    const char* samples[] = {"plain ascii", "caf\xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x8F\x80 ball", ""};
    for (const char* utf8 : samples) {
        String s(utf8);
        EXPECT_EQ(s.ToUtf8(), std::string(utf8));
    }
    // Five bytes decode to four characters, since the two bytes C3 A9 form one.
    EXPECT_EQ(String("caf\xC3\xA9").GetLength(), 4);
    EXPECT_EQ(Text(String("\xE2\x82\xAC")), std::wstring(1, static_cast<wchar_t>(0x20AC)));
    // A code point above U+FFFF fits in one element because wchar_t is 32 bits wide here; with a
    // 16-bit wchar_t it would need a surrogate pair.
    EXPECT_EQ(Text(String("\xF0\x9F\x8F\x80")), std::wstring(1, static_cast<wchar_t>(0x1F3C0)));
}

// Malformed input never fails and never swallows the good text around it.
TEST(String, BadUtf8BecomesReplacementCharacters) {
    const wchar_t R = static_cast<wchar_t>(0xFFFD);
    // The literals are split before "b" because b is a hex digit and would otherwise be absorbed
    // into the escape. A whole malformed sequence yields one replacement: the three bytes ED A0 80
    // become a single U+FFFD.
    struct Case {
        const char* input;
        std::wstring expected;
    } cases[] = {
        {"a\xFF" "b", std::wstring(L"a") + R + L"b"},             // never a lead byte
        {"a\x80" "b", std::wstring(L"a") + R + L"b"},             // stray continuation
        {"a\xC3", std::wstring(L"a") + R},                        // cut short at the end
        {"\xE2\x82" "b", std::wstring(1, R) + L"b"},              // cut short before ASCII
        {"\xED\xA0\x80", std::wstring(1, R)},                     // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", std::wstring(1, R)},                 // above U+10FFFF
    };
    for (const Case& c : cases) {
        String s(c.input);
        EXPECT_EQ(Text(s), c.expected);
        // Converting a second time must change nothing, which would fail if the first result still
        // held malformed bytes.
        std::string back = s.ToUtf8();
        EXPECT_EQ(String(back.c_str()).ToUtf8(), back) << "the conversion back is valid UTF-8";
    }
}

}  // namespace
