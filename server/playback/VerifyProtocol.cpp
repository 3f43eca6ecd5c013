// The verify host's greeting, request and answer texts (playback/VerifyProtocol.h).

#include "playback/VerifyProtocol.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>

namespace swishmo {
namespace server {
namespace playback {

namespace {

// Counted in bytes of PlainWords' output.
const size_t kReasonLength = 200;

using Status = PlaybackResult::Status;

// Accepts an optional minus and decimal digits, nothing else: no plus, no spaces. Both bounds are
// inclusive, and value is untouched on failure. The limit of 20 characters just fits the longest
// long long, -9223372036854775808.
bool ParseWhole(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty() || text.size() > 20) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    // A lone "-" has no digits.
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') return false;
    }
    // strtoll leaves errno alone on success, so an old ERANGE must be cleared first. The check
    // matters where high is LLONG_MAX: 99999999999999999999 is clamped to exactly that and would
    // otherwise pass the range test.
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v < low || v > high) return false;
    value = v;
    return true;
}

bool ParseSeconds(const std::string& text, double& value) {
    if (text.empty() || text.size() > 32) return false;
    // Keeps out forms strtod would take, such as "inf", "nan", "0x10" or leading spaces.
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) return false;
    }
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The end pointer catches leftovers, as in "1.5-2", where strtod stops after 1.5. "1e999"
    // passes the character test but overflows to infinity and is refused here.
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v < 0) return false;
    value = v;
    return true;
}

PlaybackResult Unreadable(const std::string& why) {
    PlaybackResult r;
    r.status = Status::Failed;
    r.reason = "the playback program's answer cannot be read (" + why + ")";
    return r;
}

// The answer's lines before "end" as key -> value; false with why when one is not "key value".
bool SplitLines(const std::string& answer, std::map<std::string, std::string>& fields, std::string& why) {
    size_t pos = 0;
    for (;;) {
        size_t nl = answer.find('\n', pos);
        if (nl == std::string::npos) {
            why = "no end line";
            return false;
        }
        std::string line = answer.substr(pos, nl - pos);
        pos = nl + 1;
        if (line == "end") {
            // The end line has to close the text, so bytes after it make the whole answer
            // unreadable.
            if (pos != answer.size()) {
                why = "text after the end line";
                return false;
            }
            return true;
        }
        // Only the first space separates, so a value may contain spaces: "reason took too long"
        // gives the key "reason" and the value "took too long". The value may also be empty, the
        // key may not.
        size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        if (space == std::string::npos || key.empty() || key.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) {
            why = "a line that is not a key and a value";
            return false;
        }
        // emplace does not overwrite, so a repeated key is reported instead of one of its two
        // values being picked silently.
        if (!fields.emplace(key, line.substr(space + 1)).second) {
            why = "the key " + key + " twice";
            return false;
        }
    }
}

bool StatusNamed(const std::string& word, Status& status) {
    static const std::map<std::string, Status> kStatuses = {
        {"finished", Status::Finished}, {"mismatch", Status::Mismatch},
        {"limit", Status::LimitHit},    {"failed", Status::Failed}};
    auto it = kStatuses.find(word);
    if (it == kStatuses.end()) return false;
    status = it->second;
    return true;
}

std::string DefaultReason(Status status) {
    switch (status) {
    case Status::Mismatch: return "the recording does not match this program's run";
    case Status::LimitHit: return "the playback went over its limits";
    default: return "the playback failed";
    }
}

}  // namespace

// The count is in bytes and covers the recording alone, so the recording may hold line breaks or
// NULs. "abc" becomes "play 3\nabc".
std::string PlayRequest(const std::string& recording) {
    return "play " + std::to_string(recording.size()) + "\n" + recording;
}

bool ParseGreeting(const std::string& line, int& logic) {
    const std::string word = "ready ";
    if (line.compare(0, word.size(), word) != 0 || line.empty() || line.back() != '\n') return false;
    long long v = 0;
    // Both the word and the line break are known to be there, so the length cannot go below zero.
    // "ready 7\n" leaves "7"; "ready \n" leaves an empty text, which ParseWhole refuses.
    if (!ParseWhole(line.substr(word.size(), line.size() - word.size() - 1), 0, INT_MAX, v)) return false;
    logic = int(v);
    return true;
}

// Each unreadable case returns a fresh result from Unreadable, so numbers already read never leak
// out with a failure. Keys that are not looked up here are ignored.
PlaybackResult ParseAnswer(const std::string& answer) {
    std::map<std::string, std::string> fields;
    std::string why;
    if (!SplitLines(answer, fields, why)) return Unreadable(why);

    PlaybackResult r;
    auto status = fields.find("status");
    if (status == fields.end()) return Unreadable("no status");
    if (!StatusNamed(status->second, r.status)) return Unreadable("an unknown status");

    // Numbers are read whenever present: a refusal may still say how far the playback got.
    struct Whole {
        const char* key;
        long long low, high;
        long long value;
    };
    // The order is tied to the indexes used after the loop, and the ranges make the casts to int
    // there lossless.
    Whole wholes[] = {{"score", INT_MIN, INT_MAX, 0},
                      {"state", INT_MIN, INT_MAX, 0},
                      {"rounds", 0, INT_MAX, 0},
                      {"length", 0, LLONG_MAX, 0}};
    for (Whole& w : wholes) {
        auto it = fields.find(w.key);
        if (it == fields.end()) {
            // Only a finished playback must carry all four numbers; for a refusal a missing one
            // stays 0. A number that is present but malformed spoils the answer under every
            // status.
            if (r.status == Status::Finished) return Unreadable(std::string("no ") + w.key);
            continue;
        }
        if (!ParseWhole(it->second, w.low, w.high, w.value)) return Unreadable(std::string("a bad ") + w.key);
    }
    r.score = int(wholes[0].value);
    r.gameState = int(wholes[1].value);
    r.roundsEnded = int(wholes[2].value);
    r.lengthMs = wholes[3].value;
    auto cpu = fields.find("cpu");
    // cpu may be missing even from a finished answer and then stays 0.
    if (cpu != fields.end() && !ParseSeconds(cpu->second, r.cpuSeconds)) return Unreadable("a bad cpu");

    if (r.status != Status::Finished) {
        auto reason = fields.find("reason");
        r.reason = reason != fields.end() ? PlainWords(reason->second) : "";
        // A reason made up only of control characters has become spaces by now, so it counts as
        // blank and the default sentence is used.
        if (r.reason.find_first_not_of(' ') == std::string::npos) r.reason = DefaultReason(r.status);
    }
    return r;
}

// Works byte by byte: a two-byte UTF-8 letter turns into two spaces.
std::string PlainWords(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (out.size() >= kReasonLength) break;
        unsigned char c = static_cast<unsigned char>(ch);
        out += (c >= 0x20 && c < 0x7f) ? ch : ' ';
    }
    return out;
}

}  // namespace playback
}  // namespace server
}  // namespace swishmo
