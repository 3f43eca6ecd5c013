// The headless script parser: every action's form, comments, and the line number of the first bad line.

#include <gtest/gtest.h>

#include "app/Script.h"

using Host::App::detail::ParseScript;
using Host::App::detail::ScriptAction;
using Host::App::detail::ScriptError;
using Host::App::detail::ScriptEvent;

TEST(ScriptTest, ParsesEveryActionWithCommentsAndBlankLines) {
    const char* text =
        "# a fresh round, then one throw\n"
        "\n"
        "100 press 50 25\n"
        "  134\tmove -3 479   # trailing comment\n"
        "168 release 330 230\n"
        "200 key 1\n"
        "200 key down\n"
        "300 background\n"
        "5300 foreground\n"
        "6000 screenshot out/shot.png\n"
        "7000 quit\n"
        "7000 quit 65537\r\n";
    std::vector<ScriptEvent> events;
    ScriptError error;
    ASSERT_TRUE(ParseScript(text, events, error)) << error.message;
    ASSERT_EQ(events.size(), 10u);
    EXPECT_EQ(events[0].action, ScriptAction::Press);
    EXPECT_EQ(events[0].time, 100);
    EXPECT_EQ(events[0].x, 50);
    EXPECT_EQ(events[0].y, 25);
    EXPECT_EQ(events[0].line, 3);
    EXPECT_EQ(events[1].action, ScriptAction::Move);
    EXPECT_EQ(events[1].x, -3);
    EXPECT_EQ(events[1].y, 479);
    EXPECT_EQ(events[2].action, ScriptAction::Release);
    EXPECT_EQ(events[3].action, ScriptAction::Key);
    EXPECT_EQ(events[3].keyCode, 1);
    // The word form resolves to a number: "down" gives the same field value as writing 2 would.
    EXPECT_EQ(events[4].keyCode, 2);
    EXPECT_EQ(events[5].action, ScriptAction::Background);
    EXPECT_EQ(events[6].action, ScriptAction::Foreground);
    EXPECT_EQ(events[7].action, ScriptAction::Screenshot);
    EXPECT_EQ(events[7].path, "out/shot.png");
    EXPECT_EQ(events[8].action, ScriptAction::Quit);
    // A quit with no number means exit code 0.
    EXPECT_EQ(events[8].exitCode, 0);
    // 65537 does not fit in 16 bits, so this also shows that the code is not narrowed. The line
    // ends in \r\n, and the carriage return must not count as part of the number.
    EXPECT_EQ(events[9].exitCode, 65537);
    EXPECT_EQ(events[9].line, 12);
}

TEST(ScriptTest, EmptyScriptHasNoEvents) {
    std::vector<ScriptEvent> events;
    ScriptError error;
    EXPECT_TRUE(ParseScript("", events, error));
    EXPECT_TRUE(ParseScript("# nothing\n\n   \n", events, error));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(error.line, 0);
}

struct BadScript {
    const char* text;
    int line;
    // Searched for as a substring of the message, so the wording around it may change without
    // breaking a case.
    const char* messagePart;
};

class ScriptErrorTest : public ::testing::TestWithParam<BadScript> {};

TEST_P(ScriptErrorTest, NamesTheFirstBadLine) {
    const BadScript& bad = GetParam();
    std::vector<ScriptEvent> events;
    ScriptError error;
    EXPECT_FALSE(ParseScript(bad.text, events, error));
    EXPECT_EQ(error.line, bad.line);
    EXPECT_NE(error.message.find(bad.messagePart), std::string::npos) << error.message;
}

// The cases cover a missing or malformed time, missing and surplus arguments, fractions and signs
// where none are allowed, and numbers too large for their field. The coordinate 99999999999
// exceeds a 32-bit int, and the last time exceeds even 64 bits. For times that go backwards, the
// later line in the text is the one named.
INSTANTIATE_TEST_SUITE_P(
    Malformed, ScriptErrorTest,
    ::testing::Values(BadScript{"press 1 2\n", 1, "time"},
                      BadScript{"100 press 1 2\n-5 press 1 2\n", 2, "time"},
                      BadScript{"100\n", 1, "missing an action"},
                      BadScript{"# ok\n100 jump 1 2\n", 2, "unknown action 'jump'"},
                      BadScript{"100 press 1\n", 1, "press <x> <y>"},
                      BadScript{"100 move 1 2 3\n", 1, "move <x> <y>"},
                      BadScript{"100 release 1.5 2\n", 1, "whole-number"},
                      BadScript{"100 press 1 99999999999\n", 1, "press"},
                      BadScript{"100 key\n", 1, "key <code>"},
                      BadScript{"100 key sideways\n", 1, "key <code>"},
                      BadScript{"100 key -1\n", 1, "key <code>"},
                      BadScript{"100 background now\n", 1, "takes nothing"},
                      BadScript{"100 screenshot\n", 1, "screenshot FILE.png"},
                      BadScript{"100 quit -1\n", 1, "quit"},
                      BadScript{"100 quit 1 2\n", 1, "quit"},
                      BadScript{"200 press 1 2\n100 release 1 2\n", 2, "before the previous"},
                      BadScript{"12x press 1 2\n", 1, "time"},
                      BadScript{"99999999999999999999999 press 1 2\n", 1, "time"}));

TEST(ScriptTest, EventsBeforeTheBadLineAreKept) {
    std::vector<ScriptEvent> events;
    ScriptError error;
    EXPECT_FALSE(ParseScript("1 press 1 1\n2 move 2 2\n3 fly\n4 release 1 1\n", events, error));
    EXPECT_EQ(error.line, 3);
    EXPECT_EQ(events.size(), 2u);
}

TEST(ScriptTest, ArbitraryBytesNeverCrash) {
    // A cheap stand-in for fuzzing: every prefix of a mixed script, and binary noise.
    std::string text = "0 press 1 2\n# c\n10 move 3 4\n20 key up\n\x01\xff 30 quit 7\n";
    // The bound is inclusive, so the run starts with the empty text and ends with the whole one.
    // Results are ignored because many prefixes are valid scripts.
    for (size_t n = 0; n <= text.size(); ++n) {
        std::vector<ScriptEvent> events;
        ScriptError error;
        ParseScript(text.substr(0, n), events, error);
    }
    std::string noise;
    unsigned state = 12345;
    for (int i = 0; i < 4096; ++i) {
        // Unsigned arithmetic wraps, which is well defined, and the fixed start value gives the
        // same noise on each run. The byte is taken from bit 16 upwards because the low bits of
        // such a generator repeat quickly.
        state = state * 1103515245u + 12345u;
        noise.push_back(static_cast<char>(state >> 16));
    }
    std::vector<ScriptEvent> events;
    ScriptError error;
    // Acceptance of the noise is not treated as a failure; a refusal must name a real line.
    if (!ParseScript(noise, events, error)) {
        EXPECT_GT(error.line, 0);
    }
}
