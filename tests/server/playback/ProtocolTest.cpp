// The verify host's greeting and answers as the server reads them: every well-formed answer keeps
// its fields, and anything else is a refusal with a reason in plain words, never a finished round.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "playback/VerifyProtocol.h"

namespace {

using swishmo::server::PlaybackResult;
using Status = PlaybackResult::Status;
namespace pb = swishmo::server::playback;

// A complete answer: one key and value per line, closed by the end line. The cases below alter or
// extend this form.
const char* const kFinished = "status finished\nscore 50\nstate 2\nrounds 1\nlength 101100\ncpu 0.061\nend\n";

// Each field has a value that can be traced back to its line in kFinished, and a finished round
// must leave the reason empty.
TEST(VerifyAnswer, FinishedKeepsEveryField) {
    PlaybackResult r = pb::ParseAnswer(kFinished);
    EXPECT_EQ(r.status, Status::Finished);
    EXPECT_EQ(r.score, 50);
    EXPECT_EQ(r.gameState, 2);
    EXPECT_EQ(r.roundsEnded, 1);
    EXPECT_EQ(r.lengthMs, 101100);
    EXPECT_DOUBLE_EQ(r.cpuSeconds, 0.061);
    EXPECT_EQ(r.reason, "");
}

// One row of the table. The text in what is also turned into the test's name, so it must stay
// unique once punctuation and spaces have become underscores.
struct AnswerCase {
    const char* what;
    std::string answer;
    Status status;
    const char* reasonHas;  // a part of the reason
};

class AnswerTable : public ::testing::TestWithParam<AnswerCase> {};

// Checks the status and a fragment of the reason, so the wording around that fragment can change
// without breaking the table.
TEST_P(AnswerTable, MapsToItsStatus) {
    const AnswerCase& c = GetParam();
    PlaybackResult r = pb::ParseAnswer(c.answer);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_NE(r.reason.find(c.reasonHas), std::string::npos) << c.what << ": " << r.reason;
}

// What follows the score line in a finished answer, so a case can vary the status and score alone.
// Its last four characters are "end\n", which is why the case without an end line cuts off exactly
// 4.
const std::string kTail = "state 2\nrounds 1\nlength 1\ncpu 0\nend\n";

// The refusals fall into groups: broken framing, bad keys and bad numbers. Numbers are strict:
// 2147483648 is one more than a 32-bit int holds, and a leading plus is refused. They are checked
// in a mismatch answer too, where a bad score turns the result into Failed. A carriage return
// stays part of the value, so "finished\r" is an unknown status. In a reason, the escape character
// and the tab each become a space, giving "a [31m b".
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerTable,
    ::testing::Values(
        AnswerCase{"unknown keys are for later versions", "status finished\nscore 3\nframes 9\n" + kTail, Status::Finished, ""},
        AnswerCase{"mismatch keeps its reason", "status mismatch\nreason a frame drawn where none was asked for\nend\n",
                   Status::Mismatch, "a frame drawn where none"},
        AnswerCase{"limit", "status limit\nreason cpu time\nscore 4\nend\n", Status::LimitHit, "cpu time"},
        AnswerCase{"failed without a reason", "status failed\nend\n", Status::Failed, "failed"},
        AnswerCase{"a reason's control characters", "status limit\nreason a\x1b[31m\tb\nend\n", Status::LimitHit, "a [31m b"},
        AnswerCase{"no end line", "status finished\nscore 3\n" + kTail.substr(0, kTail.size() - 4), Status::Failed, "no end"},
        AnswerCase{"cut inside a line", "status finished\nsco", Status::Failed, "no end"},
        AnswerCase{"text after the end line", std::string(kFinished) + "status finished\n", Status::Failed, "after the end"},
        AnswerCase{"nothing but end", "end\n", Status::Failed, "no status"},
        AnswerCase{"an unknown status", "status won\nend\n", Status::Failed, "unknown status"},
        AnswerCase{"a line ending in CR", "status finished\r\nscore 3\n" + kTail, Status::Failed, "unknown status"},
        AnswerCase{"a key twice", "status finished\nstatus failed\nend\n", Status::Failed, "status twice"},
        AnswerCase{"a line without a value", "status finished\nscore\n" + kTail, Status::Failed, "not a key"},
        AnswerCase{"finished without a score", "status finished\n" + kTail, Status::Failed, "no score"},
        AnswerCase{"a score with letters", "status finished\nscore 50x\n" + kTail, Status::Failed, "bad score"},
        AnswerCase{"an empty score", "status finished\nscore \n" + kTail, Status::Failed, "bad score"},
        AnswerCase{"a score past int", "status finished\nscore 2147483648\n" + kTail, Status::Failed, "bad score"},
        AnswerCase{"a score with a plus", "status finished\nscore +5\n" + kTail, Status::Failed, "bad score"},
        AnswerCase{"negative rounds", "status finished\nscore 1\nstate 2\nrounds -1\nlength 1\nend\n", Status::Failed, "bad rounds"},
        AnswerCase{"cpu not a number", "status finished\nscore 1\nstate 2\nrounds 1\nlength 1\ncpu nan\nend\n", Status::Failed, "bad cpu"},
        AnswerCase{"negative cpu", "status finished\nscore 1\nstate 2\nrounds 1\nlength 1\ncpu -1\nend\n", Status::Failed, "bad cpu"},
        AnswerCase{"a bad number in a refusal", "status mismatch\nscore x\nend\n", Status::Failed, "bad score"}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) {
        std::string name;
        // GoogleTest allows letters, digits and underscores in these names, so "a score past int"
        // becomes a_score_past_int. The cast is needed because isalnum is undefined for negative
        // char values.
        for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// A host can send a reason of any length. Here 5000 characters must come back as at most 200, with
// the status unaffected by the cut.
TEST(VerifyAnswer, ReasonIsCutToASentence) {
    PlaybackResult r = pb::ParseAnswer("status mismatch\nreason " + std::string(5000, 'x') + "\nend\n");
    EXPECT_EQ(r.status, Status::Mismatch);
    EXPECT_LE(r.reason.size(), 200u);
}

// The greeting is matched as a whole: lower case, one space, a version that is not negative, and
// one newline at the end. A missing newline, a trailing space or a second line is enough to refuse
// it.
TEST(VerifyGreeting, OnlyReadyWithAVersion) {
    // Starts at -1, a value no accepted greeting can give, so the 7 below must have come from the
    // parser.
    int logic = -1;
    EXPECT_TRUE(pb::ParseGreeting("ready 7\n", logic));
    EXPECT_EQ(logic, 7);
    for (const char* bad : {"ready\n", "ready 7", "ready x\n", "ready -1\n", "ready 7\nready 8\n", "ready 7 \n",
                            "READY 7\n", "status failed\n", ""}) {
        EXPECT_FALSE(pb::ParseGreeting(bad, logic)) << bad;
    }
}

// The count covers the newlines: "ab\ncd\n" is 2 + 1 + 2 + 1 = 6 bytes. The recording follows the
// header unchanged with nothing added after it, so the count is what tells the reader where it
// ends. An empty recording still gets its header, with a count of 0.
TEST(VerifyRequest, CountsTheRecordingsBytes) {
    EXPECT_EQ(pb::PlayRequest("ab\ncd\n"), "play 6\nab\ncd\n");
    EXPECT_EQ(pb::PlayRequest(""), "play 0\n");
}

}  // namespace
