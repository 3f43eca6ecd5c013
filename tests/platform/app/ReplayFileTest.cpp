// Recordings as the parser sees them: a whole recording's lines and header, and each way a file can
// be wrong (damaged, cut short, out of order, too large, of a newer format) refused with its line.

#include <gtest/gtest.h>

#include <string>

#include "app/Script.h"

using namespace Host::App::detail;

namespace {

const char* const kRecording =
    "replay-format 1\n"
    "0 start\n"
    "0 seed 1797864797\n"
    "0 reseed 7\n"
    "100 timer\n"
    "100 draw\n"
    "101 clock\n"
    "120 press 5 6\n"
    "121 keydown up\n"
    "122 keyup 1\n"
    "130 background\n"
    "140 quit 0\n";

TEST(ReplayFileTest, ReadsARecordingWithItsSteps) {
    ReplayFile file;
    ScriptError error;
    ASSERT_TRUE(ParseReplay(kRecording, file, error)) << error.line << ": " << error.message;
    EXPECT_EQ(file.version, 1);
    EXPECT_TRUE(file.recorded);
    EXPECT_TRUE(file.hasSeed);
    ASSERT_EQ(file.events.size(), 11u);
    EXPECT_EQ(file.events[0].action, ScriptAction::Start);
    EXPECT_EQ(file.events[1].action, ScriptAction::Seed);
    EXPECT_EQ(file.events[1].seed, 1797864797u);
    EXPECT_EQ(file.events[2].action, ScriptAction::Reseed);
    EXPECT_EQ(file.events[5].action, ScriptAction::Clock);
    EXPECT_EQ(file.events[5].time, 101);
    EXPECT_EQ(file.events[7].action, ScriptAction::KeyDown);
    EXPECT_EQ(file.events[7].keyCode, 1);
    EXPECT_EQ(file.events[10].line, 12);
}

TEST(ReplayFileTest, AScriptIsAReplayWithoutSeedOrRecordedClock) {
    ReplayFile file;
    ScriptError error;
    ASSERT_TRUE(ParseReplay("# a script\n100 press 1 2\n200 release 1 2\n", file, error));
    EXPECT_EQ(file.version, 0);
    EXPECT_FALSE(file.recorded);
    EXPECT_FALSE(file.hasSeed);
    ASSERT_TRUE(ParseReplay("replay-format 1\n100 press 1 2\n", file, error));
    EXPECT_EQ(file.version, 1);
    EXPECT_FALSE(file.recorded);
}

struct BadRecording {
    std::string text;
    int line;
    const char* messagePart;
};

class ReplayFileErrorTest : public ::testing::TestWithParam<BadRecording> {};

TEST_P(ReplayFileErrorTest, NamesTheLineAndWhatIsWrong) {
    ReplayFile file;
    ScriptError error;
    EXPECT_FALSE(ParseReplay(GetParam().text, file, error));
    EXPECT_EQ(error.line, GetParam().line);
    EXPECT_NE(error.message.find(GetParam().messagePart), std::string::npos) << error.message;
}

const std::string kHead = "replay-format 1\n0 start\n";

INSTANTIATE_TEST_SUITE_P(
    Refused, ReplayFileErrorTest,
    ::testing::Values(
        // A newer format is refused by its version, before anything else is read.
        BadRecording{"replay-format 2\n0 start\n0 fly\n", 1, "version 2, newer than this program reads"},
        BadRecording{"replay-format one\n", 1, "replay-format <version>"},
        BadRecording{"100 press 1 2\nreplay-format 1\n", 2, "must come first"},
        // Cut short: the closing quit is missing, or the last line is cut in the middle.
        BadRecording{kHead + "100 timer\n100 draw\n", 4, "without its closing 'quit'"},
        BadRecording{kHead + "100 timer\n100 dr", 4, "unknown action 'dr'"},
        // Out of order: lines swapped, start not first, readings before the start, two recordings.
        BadRecording{kHead + "134 timer\n100 draw\n140 quit\n", 4, "before the previous"},
        BadRecording{"replay-format 1\n100 timer\n0 start\n", 2, "before its 'start'"},
        BadRecording{kHead + "0 start\n", 3, "first timed line"},
        BadRecording{"replay-format 1\n5 clock\n", 2, "before its 'start'"},
        BadRecording{"100 timer\n", 1, "before its 'start'"},
        BadRecording{kHead + "10 quit\n20 draw\n", 4, "after the recording's closing 'quit'"},
        // Damaged lines.
        BadRecording{kHead + "100 seed -1\n", 3, "seed <n>"},
        BadRecording{kHead + "100 seed 4294967296\n", 3, "seed <n>"},
        BadRecording{kHead + "100 clock 5\n", 3, "takes nothing"},
        BadRecording{kHead + "100 screenshot a.png\n", 3, "no place in a recording"},
        BadRecording{kHead + std::string("100 ti\0er\n", 10), 3, "NUL"},
        BadRecording{kHead + "100 draw " + std::string(2000, 'x') + "\n", 3, "longer than 1024"},
        // Too large: refused before a line is read.
        BadRecording{std::string(static_cast<size_t>(kMaxReplayBytes) + 1, '\n'), 0, "larger than 32 MiB"}));

}  // namespace
