// Fuzzes what the score server checks before it plays a round back: the recording's header and
// seeding lines, the ticket token, and the player's name. A token that passes must be exactly the
// one the server would sign for its fields; a name that passes must be 3 to 24 code points, free of
// control and format characters, and read the same again once percent-encoded.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "api/Player.h"
#include "api/RoundCheck.h"
#include "tickets/Ticket.h"

#define SERVER_FUZZ_CHECK(cond, what)                                                        \
    do {                                                                                     \
        if (!(cond)) {                                                                       \
            std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, #cond, what); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

using namespace swishmo::server;

namespace {

const std::string kKey(32, '\x5a');
const long long kNow = 1798891200000LL;  // 2027-01-02 12:00 UTC

std::string PercentEncode(const std::string& s) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

void CheckTicketToken(const std::string& token) {
    Ticket t;
    TicketCheck check = CheckTicket(kKey, token, kNow, t);
    if (check == TicketCheck::BadSignature) return;
    SERVER_FUZZ_CHECK(EncodeTicket(kKey, t) == token, "a token passed that the server would not have made");
}

void CheckName(const std::string& header) {
    std::string name, problem;
    if (!ReadPlayerName(header, name, problem)) {
        SERVER_FUZZ_CHECK(!problem.empty(), "a refusal without a reason");
        return;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(name);
    int length = u.countChar32();
    SERVER_FUZZ_CHECK(length >= 3 && length <= 24, "a name of the wrong length passed");
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        int8_t type = u_charType(u.char32At(i));
        SERVER_FUZZ_CHECK(type != U_CONTROL_CHAR && type != U_FORMAT_CHAR, "a control or format character passed");
    }
    std::string again, why;
    SERVER_FUZZ_CHECK(ReadPlayerName(PercentEncode(name), again, why) && again == name, "a name reads differently twice");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    RecordingFacts facts;
    std::string problem;
    if (ReadRecordingFacts(text, facts, problem)) {
        CheckTicketToken(facts.ticket);
    } else {
        SERVER_FUZZ_CHECK(!problem.empty(), "a refused recording without a reason");
    }
    CheckTicketToken(text.substr(0, 200));
    CheckName(text.substr(0, 400));
    return 0;
}
