// Recordings as the parser sees them: a whole recording's lines and header, a ticketed session's
// header lines, and each way a file can be wrong (damaged, cut short, out of order, too large, of a
// newer format) refused with its line; the ticket token's shape.

#include <gtest/gtest.h>

#include <string>

#include "app/Script.h"
#include "app/Ticket.h"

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
    // An assertion that ends the test, because the checks below index up to events[10]. Twelve
    // lines less the version line make 11.
    ASSERT_EQ(file.events.size(), 11u);
    EXPECT_EQ(file.events[0].action, ScriptAction::Start);
    EXPECT_EQ(file.events[1].action, ScriptAction::Seed);
    EXPECT_EQ(file.events[1].seed, 1797864797u);
    EXPECT_EQ(file.events[2].action, ScriptAction::Reseed);
    EXPECT_EQ(file.events[5].action, ScriptAction::Clock);
    EXPECT_EQ(file.events[5].time, 101);
    EXPECT_EQ(file.events[7].action, ScriptAction::KeyDown);
    // The recording writes this key by name, "up", and it must arrive as the same number that a
    // line such as "keyup 1" gives directly.
    EXPECT_EQ(file.events[7].keyCode, 1);
    EXPECT_EQ(file.events[10].line, 12);
}

// Eight fields joined by dots, 113 characters in all. The second field has 22 characters and the
// last 43, and the length cases below depend on both. The seed 4000000000 is above the largest
// signed 32-bit value, so reading it through a signed int would show.
const std::string kTicket = "t1.AbCdEfGhIjKlMnOpQrSt_-.daily.2027-01-02.4000000000.1798891200000.1." + std::string(43, 'x');

TEST(ReplayFileTest, ATicketedRecordingCarriesItsLogicVersionAndTicket) {
    ReplayFile file;
    ScriptError error;
    std::string text = "replay-format 2\nlogic 7\nticket " + kTicket + "\n0 start\n0 seed 4000000000\n10 quit 0\n";
    ASSERT_TRUE(ParseReplay(text, file, error)) << error.line << ": " << error.message;
    EXPECT_EQ(file.version, 2);
    EXPECT_EQ(file.logic, 7);
    EXPECT_EQ(file.ticket, kTicket);
    ASSERT_EQ(file.events.size(), 3u);
    EXPECT_EQ(file.events[0].line, 4);

    // Parses into the same object on purpose: the logic version and ticket of the previous parse
    // must be gone afterwards, leaving 0 and an empty string.
    ASSERT_TRUE(ParseReplay(kRecording, file, error));
    EXPECT_EQ(file.logic, 0);
    EXPECT_TRUE(file.ticket.empty());
}

// Neither text has a start line, and the second shows that a version line alone does not make a
// file count as recorded.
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

// The line counts from 1, and 0 means the text was refused as a whole. Only a part of the message
// is compared, so the rest of its wording may change.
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
const std::string kFormat2 = "replay-format 2\n";
// Built from kTicket during initialisation, so it has to stay below it in this file.
const std::string kTicketLine = "ticket " + kTicket + "\n";

INSTANTIATE_TEST_SUITE_P(
    Refused, ReplayFileErrorTest,
    ::testing::Values(
        // A newer format is refused by its version, before anything else is read.
        BadRecording{"replay-format 3\n0 start\n0 fly\n", 1, "version 3, newer than this program reads"},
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
        // The ticketed header: only from format 2, right after the version line, logic before ticket,
        // each once, well formed.
        BadRecording{"replay-format 1\nlogic 1\n0 start\n", 2, "first appear in replay format 2"},
        BadRecording{"logic 1\n0 start\n", 1, "right after the recording's version line"},
        BadRecording{kFormat2 + "0 start\nlogic 1\n", 3, "right after the recording's version line"},
        BadRecording{kFormat2 + "logic 1\nlogic 1\n", 3, "a second 'logic'"},
        BadRecording{kFormat2 + kTicketLine + "logic 1\n", 3, "'logic' comes before 'ticket'"},
        BadRecording{kFormat2 + kTicketLine + kTicketLine, 3, "a second 'ticket'"},
        BadRecording{kFormat2 + "logic 0\n", 2, "logic <version>"},
        BadRecording{kFormat2 + "logic 1 2\n", 2, "logic <version>"},
        BadRecording{kFormat2 + "ticket\n", 2, "ticket <token>"},
        BadRecording{kFormat2 + "ticket t2" + kTicket.substr(2) + "\n", 2, "does not start with 't1'"},
        // Too large: refused before a line is read.
        BadRecording{std::string(static_cast<size_t>(kMaxReplayBytes) + 1, '\n'), 0, "larger than 32 MiB"}));

struct TicketCase {
    std::string token;
    const char* whyPart;  // empty: the token has a ticket's shape
};

class TicketShapeTest : public ::testing::TestWithParam<TicketCase> {};

// Accepted cases are compared with the values written in kTicket, so a new row with an empty
// whyPart must keep its seed, day, board, issue time and logic version.
TEST_P(TicketShapeTest, ReadsTheFieldsOfAWellShapedTokenOnly) {
    TicketFields fields;
    std::string why;
    bool ok = ReadTicket(GetParam().token, fields, why);
    if (std::string(GetParam().whyPart).empty()) {
        ASSERT_TRUE(ok) << why;
        EXPECT_EQ(fields.seed, 4000000000u);
        EXPECT_EQ(fields.day, "2027-01-02");
        EXPECT_EQ(fields.board, "daily");
        EXPECT_EQ(fields.issued, 1798891200000LL);
        EXPECT_EQ(fields.logic, 1);
    } else {
        EXPECT_FALSE(ok);
        EXPECT_NE(why.find(GetParam().whyPart), std::string::npos) << why;
    }
}

// The token with field i replaced by value.
std::string WithField(size_t i, const std::string& value) {
    // Works on a copy, so kTicket stays intact for the other cases. Fields count from 0, and i
    // must be 0 to 7: at 8 the search finds no further dot, npos + 1 wraps to 0, and the first
    // field would be replaced.
    std::string token = kTicket;
    size_t begin = 0;
    // Each pass moves begin just past the next dot. For i = 2 it goes from 0 to 3 and then to 26,
    // where "daily" starts.
    for (size_t k = 0; k < i; ++k) begin = token.find('.', begin) + 1;
    size_t end = token.find('.', begin);
    // The last field has no dot after it; a count of npos makes replace run to the end of the
    // token.
    return token.replace(begin, end == std::string::npos ? std::string::npos : end - begin, value);
}

// Each bad token is shaped to reach the check it names. Adding 60 characters and a dot gives 174,
// over the limit, and that must be reported although there are also nine fields; ".x" gives only
// 115, so the field count is what fails. The token with "/+" keeps its 22 characters, leaving only
// the character set wrong. A trailing space also makes the last field 44 long, but the bad
// character is the expected complaint.
INSTANTIATE_TEST_SUITE_P(
    Tokens, TicketShapeTest,
    ::testing::Values(TicketCase{kTicket, ""}, TicketCase{"", "empty"},
                      TicketCase{kTicket + "." + std::string(60, 'y'), "longer than 160"},
                      TicketCase{kTicket.substr(0, kTicket.rfind('.')), "8 fields"}, TicketCase{kTicket + ".x", "8 fields"},
                      TicketCase{WithField(0, "t2"), "does not start with 't1'"},
                      TicketCase{WithField(1, "short"), "wrong length"},
                      TicketCase{WithField(7, std::string(42, 'x')), "wrong length"},
                      TicketCase{WithField(1, "AbCdEfGhIjKlMnOpQrSt/+"), "character other than"},
                      TicketCase{WithField(2, ""), "board"}, TicketCase{WithField(3, "2027-13-02"), "day"},
                      TicketCase{WithField(3, "27-01-02"), "day"},
                      TicketCase{WithField(4, "4294967296"), "seed"}, TicketCase{WithField(4, "-1"), "seed"},
                      TicketCase{WithField(4, "007"), "seed"}, TicketCase{WithField(5, "12a"), "issue time"},
                      TicketCase{WithField(6, "0"), "logic version"}, TicketCase{kTicket + " ", "character other than"}));

}  // namespace
