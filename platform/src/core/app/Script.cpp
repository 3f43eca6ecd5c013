// The script and recording parser: words separated by blanks, one event per line.

#include "app/Script.h"

#include "app/Ticket.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

namespace Host {
namespace App {
namespace detail {

namespace {

// A year is 31,536,000,000 ms, more than a 32-bit int holds, so the product starts from 1000LL.
// ParseLine refuses a later time.
const long long kMaxTime = 1000LL * 60 * 60 * 24 * 365;  // a year of virtual time

// The words of text[begin, end) into words (emptied first, its room kept for the next line).
void SplitWords(const std::string& text, size_t begin, size_t end, std::vector<std::string>& words) {
    words.clear();
    size_t i = begin;
    while (i < end) {
        while (i < end && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
        if (i >= end) break;
        // A '#' ends the line where a word would begin: "10 key up # jump" gives three words,
        // while "a#b" stays one word.
        if (text[i] == '#') break;
        size_t start = i;
        while (i < end && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') ++i;
        words.emplace_back(text, start, i - start);
    }
}

// A whole-word decimal integer within [low, high].
bool ParseInteger(const std::string& word, long long low, long long high, long long& value) {
    // The longest long long is a sign and 19 digits, 20 characters, so longer words are refused,
    // even zero-padded ones. The empty check also protects the read of word[0] below.
    if (word.empty() || word.size() > 20) return false;
    size_t i = (word[0] == '-' || word[0] == '+') ? 1 : 0;
    if (i == word.size()) return false;
    // strtoll would skip leading white space and stop quietly at a stray letter; with the digits
    // checked here, what is left for it to judge is the range.
    for (size_t k = i; k < word.size(); ++k) {
        if (word[k] < '0' || word[k] > '9') return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old error would make
    // a good number fail. 99999999999999999999 passes the length and digit checks and is caught
    // this way.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    // The result is written on success alone, so a caller's default survives a refused word.
    value = v;
    return true;
}

// A name's place in the table is its code: "up" is 1, "ok" is 3, "other" is 7. Inserting a name
// shifts the codes after it, and the loop bound has to match the table. A word that is no name is
// read as a number, which may lie beyond the named codes.
bool ParseKeyCode(const std::string& word, int& code) {
    static const char* const names[] = {"invalid", "up", "down", "ok", "left", "right", "clear", "other"};
    for (int i = 0; i < 8; ++i) {
        if (word == names[i]) {
            code = i;
            return true;
        }
    }
    long long v = 0;
    if (!ParseInteger(word, 0, INT_MAX, v)) return false;
    code = static_cast<int>(v);
    return true;
}

bool Fail(ScriptError& error, int line, const std::string& message) {
    error.line = line;
    error.message = message;
    return false;
}

// One non-empty line into event; false with a message when malformed.
bool ParseLine(const std::vector<std::string>& w, ScriptEvent& event, std::string& message) {
    // Needs at least one word, since w[0] is read unchecked; ParseReplay skips empty lines before
    // calling. A failed line may leave event half filled, which does no harm because ParseReplay
    // returns without storing it.
    long long time = 0;
    if (!ParseInteger(w[0], 0, kMaxTime, time)) {
        message = "expected a time in milliseconds (0 or more) first, got '" + w[0] + "'";
        return false;
    }
    event.time = time;
    if (w.size() < 2) {
        message = "missing an action after the time";
        return false;
    }
    const std::string& action = w[1];
    // Words after the time and the action. The size check above keeps this unsigned subtraction
    // from wrapping.
    const size_t args = w.size() - 2;
    // A recording is mostly these lines: they are looked for first.
    if (action == "start" || action == "timer" || action == "draw" || action == "clock") {
        event.action = action == "start"   ? ScriptAction::Start
                       : action == "timer" ? ScriptAction::Timer
                       : action == "draw"  ? ScriptAction::Draw
                                           : ScriptAction::Clock;
        if (args != 0) {
            message = "'" + action + "' takes nothing after it";
            return false;
        }
        return true;
    }
    if (action == "press" || action == "move" || action == "release") {
        event.action = action == "press" ? ScriptAction::Press
                       : action == "move" ? ScriptAction::Move
                                          : ScriptAction::Release;
        long long x = 0, y = 0;
        // The count is tested first, so w[2] and w[3] are not read when missing. Negative
        // coordinates are accepted.
        if (args != 2 || !ParseInteger(w[2], INT_MIN, INT_MAX, x) || !ParseInteger(w[3], INT_MIN, INT_MAX, y)) {
            message = "expected '<ms> " + action + " <x> <y>' with whole-number coordinates";
            return false;
        }
        event.x = static_cast<int>(x);
        event.y = static_cast<int>(y);
        return true;
    }
    if (action == "key") {
        event.action = ScriptAction::Key;
        if (args != 1 || !ParseKeyCode(w[2], event.keyCode)) {
            message = "expected '<ms> key <code>' with a code of 0 or more or one of up down ok left right clear other";
            return false;
        }
        return true;
    }
    if (action == "background" || action == "foreground") {
        event.action = action == "background" ? ScriptAction::Background : ScriptAction::Foreground;
        if (args != 0) {
            message = "'" + action + "' takes nothing after it";
            return false;
        }
        return true;
    }
    if (action == "screenshot") {
        event.action = ScriptAction::Screenshot;
        if (args != 1) {
            message = "expected '<ms> screenshot FILE.png'";
            return false;
        }
        // The path is a single word: a file name with a blank in it fails the count above.
        event.path = w[2];
        return true;
    }
    if (action == "quit") {
        event.action = ScriptAction::Quit;
        long long code = 0;
        // The exit code may be left out and is then 0; the upper bound is the largest 32-bit
        // signed value.
        if (args > 1 || (args == 1 && !ParseInteger(w[2], 0, 0x7fffffffLL, code))) {
            message = "expected '<ms> quit [exit-code]' with an exit code of 0 or more";
            return false;
        }
        event.exitCode = code;
        return true;
    }
    if (action == "keydown" || action == "keyup") {
        event.action = action == "keydown" ? ScriptAction::KeyDown : ScriptAction::KeyUp;
        if (args != 1 || !ParseKeyCode(w[2], event.keyCode)) {
            message = "expected '<ms> " + action + " <code>' with a code of 0 or more or a key name";
            return false;
        }
        return true;
    }
    if (action == "seed" || action == "reseed") {
        event.action = action == "seed" ? ScriptAction::Seed : ScriptAction::Reseed;
        long long seed = 0;
        // The bound is the largest 32-bit unsigned value, so the cast to uint32_t below loses
        // nothing.
        if (args != 1 || !ParseInteger(w[2], 0, 4294967295LL, seed)) {
            message = "expected '<ms> " + action + " <n>' with n from 0 to 4294967295";
            return false;
        }
        event.seed = static_cast<uint32_t>(seed);
        return true;
    }
    message = "unknown action '" + action +
              "' (expected press, move, release, key, background, foreground, screenshot or quit, or in a "
              "recording start, timer, draw, clock, keydown, keyup, seed or reseed)";
    return false;
}

// The version line: "replay-format <n>" with 1 <= n <= the version this parser reads.
bool ParseVersion(const std::vector<std::string>& w, int& version, std::string& message) {
    // With kReplayFormatVersion at 2, "replay-format 0" is malformed, 1 and 2 are read, and 3 gets
    // the message about a newer release. Because 0 is refused, file.version == 0 can mean that no
    // version line was seen.
    long long v = 0;
    if (w.size() != 2 || !ParseInteger(w[1], 1, INT_MAX, v)) {
        message = std::string("expected '") + kReplayFormatWord + " <version>' with a version of 1 or more";
        return false;
    }
    if (v > kReplayFormatVersion) {
        message = "this recording is in replay format version " + std::to_string(v) +
                  ", newer than this program reads (version " + std::to_string(kReplayFormatVersion) +
                  " and older): play it with a newer release";
        return false;
    }
    version = static_cast<int>(v);
    return true;
}

bool IsHeaderWord(const std::string& word) { return word == "logic" || word == "ticket"; }

// A header line ("logic <n>" or "ticket <token>") of a recording whose version line and earlier
// header lines are in file; timedLines says whether a timed line came before it.
bool ParseHeader(const std::vector<std::string>& w, bool timedLines, ReplayFile& file, std::string& message) {
    const std::string& word = w[0];
    // The version has to be known before a header line can be judged, so a header line ahead of
    // the version line is refused here too.
    if (file.version == 0 || timedLines) {
        message = "'" + word + "' belongs right after the recording's version line, before its timed lines";
        return false;
    }
    if (file.version < kTicketedReplayFormat) {
        message = "'" + word + "' lines first appear in replay format " + std::to_string(kTicketedReplayFormat) +
                  ", and this recording says " + std::to_string(file.version);
        return false;
    }
    if (w.size() != 2) {
        message = "expected '" + word + (word == "logic" ? " <version>'" : " <token>'");
        return false;
    }
    if (word == "logic") {
        long long v = 0;
        // 0 can mark "not seen yet" because the range check below accepts no version under 1.
        if (file.logic != 0) {
            message = "a second 'logic' line";
            return false;
        }
        if (!file.ticket.empty()) {
            message = "'logic' comes before 'ticket'";
            return false;
        }
        if (!ParseInteger(w[1], 1, INT_MAX, v)) {
            message = "expected 'logic <version>' with a version of 1 or more";
            return false;
        }
        file.logic = static_cast<int>(v);
        return true;
    }
    if (!file.ticket.empty()) {
        message = "a second 'ticket' line";
        return false;
    }
    // The token is decoded just to prove it readable: the fields are dropped and the token is kept
    // as text. ReadTicket's reason goes into the message.
    TicketFields fields;
    std::string why;
    if (!ReadTicket(w[1], fields, why)) {
        message = "expected 'ticket <token>' with a ticket's token: " + why;
        return false;
    }
    file.ticket = w[1];
    return true;
}

// The order a recording's lines keep; message says what is out of place.
bool CheckOrder(const ReplayFile& file, const ScriptEvent& event, bool closed, std::string& message) {
    // Keydown, keyup and reseed are left out of this set, so a plain script may use them as well.
    const bool recordingLine = event.action == ScriptAction::Start || event.action == ScriptAction::Timer ||
                               event.action == ScriptAction::Draw || IsAttachedLine(event.action);
    // Tested before the other rules, so it covers whatever kind of line follows. ParseReplay sets
    // closed for recordings alone; a plain script may go on after a quit.
    if (closed) {
        message = "a line after the recording's closing 'quit' (lines out of order, or two recordings in one file)";
        return false;
    }
    if (event.action == ScriptAction::Start) {
        // Requiring that no event is stored yet also refuses a second 'start'.
        if (file.version == 0 || !file.events.empty()) {
            message = "'start' must be the first timed line of a recording (after the version line)";
            return false;
        }
        return true;
    }
    // file.recorded turns true once a 'start' line is accepted. Until then even a file with a
    // version line may hold only script lines.
    if (recordingLine && !file.recorded) {
        message = "a recording's line before its 'start' line (or in a file without the version line)";
        return false;
    }
    if (event.action == ScriptAction::Screenshot && file.recorded) {
        message = "'screenshot' has no place in a recording";
        return false;
    }
    return true;
}

}  // namespace

// Walks the text line by line: split into words, then version line, header line or timed event,
// with the order checked before an event is stored. On failure file keeps what was parsed up to
// the bad line, which ParseScript hands on to its caller.
bool ParseReplay(const std::string& text, ReplayFile& file, ScriptError& error) {
    file = ReplayFile();
    error = ScriptError();
    if (text.size() > static_cast<size_t>(kMaxReplayBytes)) {
        return Fail(error, 0, "larger than " + std::to_string(kMaxReplayBytes / (1024 * 1024)) + " MiB");
    }
    size_t begin = 0;
    int lineNumber = 0;
    long long lastTime = 0;
    bool closed = false;
    bool sawLine = false;
    std::vector<std::string> words;
    // A recording's lines are about a dozen characters each: room for them at once, within reason.
    file.events.reserve(std::min<size_t>(text.size() / 12, 1 << 18));
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        // A last line without a newline ends at the end of the text; begin then becomes size + 1
        // and the loop stops.
        if (end == std::string::npos) end = text.size();
        ++lineNumber;
        // Counts comments and a trailing '\r' but not the newline: 1024 characters pass, 1025 do
        // not.
        if (end - begin > kMaxReplayLineLength) {
            return Fail(error, lineNumber, "longer than " + std::to_string(kMaxReplayLineLength) + " characters");
        }
        const size_t lineBegin = begin;
        begin = end + 1;
        // A NUL inside a word would cut it short wherever it is later used through c_str(), such
        // as a screenshot path.
        if (std::memchr(text.data() + lineBegin, '\0', end - lineBegin)) {
            return Fail(error, lineNumber, "contains a NUL character");
        }
        SplitWords(text, lineBegin, end, words);
        // Skipped lines have already been counted, so the numbers in errors match the file. They
        // do not set sawLine, so comments may stand above the version line.
        if (words.empty()) continue;
        std::string message;
        // Timed lines start with a digit; the version and header lines with a word.
        const bool timed = words[0][0] >= '0' && words[0][0] <= '9';
        if (!timed && words[0] == kReplayFormatWord) {
            // This also refuses a second version line.
            if (sawLine) return Fail(error, lineNumber, "the version line must come first");
            if (!ParseVersion(words, file.version, message)) return Fail(error, lineNumber, message);
            sawLine = true;
            continue;
        }
        if (!timed && IsHeaderWord(words[0])) {
            if (!ParseHeader(words, !file.events.empty(), file, message)) return Fail(error, lineNumber, message);
            sawLine = true;
            continue;
        }
        sawLine = true;
        ScriptEvent event;
        if (!ParseLine(words, event, message)) return Fail(error, lineNumber, message);
        // Must run before the flags below change: 'start' is judged while recorded is still false,
        // and the closing 'quit' while closed is still false.
        if (!CheckOrder(file, event, closed, message)) return Fail(error, lineNumber, message);
        // Equal times are fine, as several things may happen in one millisecond: 40, 40, 55
        // passes, 40, 39 does not.
        if (event.time < lastTime) {
            return Fail(error, lineNumber,
                        "time " + std::to_string(event.time) + " is before the previous line's " +
                            std::to_string(lastTime) + " (times are absolute and must not go backwards)");
        }
        lastTime = event.time;
        event.line = lineNumber;
        if (event.action == ScriptAction::Start) file.recorded = true;
        if (event.action == ScriptAction::Seed || event.action == ScriptAction::Reseed) file.hasSeed = true;
        if (event.action == ScriptAction::Quit && file.recorded) closed = true;
        file.events.push_back(event);
    }
    // Catches a recording cut off at a line boundary, whose remaining lines all parse. The line
    // reported is the last one in the file.
    if (file.recorded && !closed) {
        return Fail(error, lineNumber,
                    "the recording stops here without its closing 'quit' line: the file is incomplete");
    }
    return true;
}

// Opened in binary so that the size measured is the number of bytes read; SplitWords takes care of
// '\r'. An empty file parses as a plain script without events.
bool LoadReplay(const std::string& path, ReplayFile& file, ScriptError& error) {
    file = ReplayFile();
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(error, 0, "cannot read the file");
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // tellg gives -1 when the position cannot be had, which must not pass for a small size.
    if (size < 0) return Fail(error, 0, "cannot read the file");
    if (size > kMaxReplayBytes) {
        return Fail(error, 0, "larger than " + std::to_string(kMaxReplayBytes / (1024 * 1024)) + " MiB");
    }
    in.seekg(0, std::ios::beg);
    std::ostringstream text;
    text << in.rdbuf();
    return ParseReplay(text.str(), file, error);
}

// Keeps the events and drops the version, header fields and seed flag. They are moved out on
// failure too, so the caller gets the lines before the bad one.
bool ParseScript(const std::string& text, std::vector<ScriptEvent>& events, ScriptError& error) {
    ReplayFile file;
    bool ok = ParseReplay(text, file, error);
    events = std::move(file.events);
    return ok;
}

bool LoadScript(const std::string& path, std::vector<ScriptEvent>& events, ScriptError& error) {
    ReplayFile file;
    bool ok = LoadReplay(path, file, error);
    // Recognises the failure by LoadReplay's exact wording, so the two texts have to change
    // together. Other errors, such as a file too large, pass through as they are.
    if (!ok && error.line == 0 && error.message == "cannot read the file") error.message = "cannot read the script file";
    events = std::move(file.events);
    return ok;
}

}  // namespace detail
}  // namespace App
}  // namespace Host
