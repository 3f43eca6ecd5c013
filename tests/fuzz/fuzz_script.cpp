// Fuzzes the script parser with any text (recordings included). A parse that succeeds reports no error line, keeps
// its times within 0..a year and never going backwards, numbers its events by their lines, and reads
// back the same events from its own canonical rendering; a parse that fails names a line of the text
// and keeps only the events of the lines before it.

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/Script.h"

using Host::App::detail::ParseScript;
using Host::App::detail::ScriptAction;
using Host::App::detail::ScriptError;
using Host::App::detail::ScriptEvent;

namespace {

// The 1000LL makes the whole product long long: 31,536,000,000 ms does not fit in a 32-bit int.
const long long kYearMs = 1000LL * 60 * 60 * 24 * 365;

// One event as the canonical script line that must parse back into it.
std::string Render(const ScriptEvent& e) {
    std::string line = std::to_string(e.time) + " ";
    switch (e.action) {
        case ScriptAction::Press: return line + "press " + std::to_string(e.x) + " " + std::to_string(e.y);
        case ScriptAction::Move: return line + "move " + std::to_string(e.x) + " " + std::to_string(e.y);
        case ScriptAction::Release: return line + "release " + std::to_string(e.x) + " " + std::to_string(e.y);
        case ScriptAction::Key: return line + "key " + std::to_string(e.keyCode);
        case ScriptAction::Background: return line + "background";
        case ScriptAction::Foreground: return line + "foreground";
        // The path is written without quotes or escapes, so it can read back whole only because
        // CheckEvents has already held it to one word.
        case ScriptAction::Screenshot: return line + "screenshot " + e.path;
        case ScriptAction::Quit: return line + "quit " + std::to_string(e.exitCode);
        case ScriptAction::Start: return line + "start";
        case ScriptAction::Timer: return line + "timer";
        case ScriptAction::Draw: return line + "draw";
        case ScriptAction::Clock: return line + "clock";
        case ScriptAction::KeyDown: return line + "keydown " + std::to_string(e.keyCode);
        case ScriptAction::KeyUp: return line + "keyup " + std::to_string(e.keyCode);
        case ScriptAction::Seed: return line + "seed " + std::to_string(e.seed);
        case ScriptAction::Reseed: return line + "reseed " + std::to_string(e.seed);
    }
    return line + "?";
}

// Leaves out line, which may change because the canonical text drops lines that hold no event.
// Fields the action does not use are compared too, so both parses must leave them at the same
// values.
bool SameEvent(const ScriptEvent& a, const ScriptEvent& b) {
    return a.time == b.time && a.action == b.action && a.x == b.x && a.y == b.y && a.keyCode == b.keyCode &&
           a.exitCode == b.exitCode && a.path == b.path && a.seed == b.seed;
}

// Counts a last line that lacks its newline, but no empty line after a final newline: "a\nb" gives
// 2, "a\n" gives 1 and an empty text 0.
int LineCount(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines + (text.empty() || text.back() == '\n' ? 0 : 1);
}

// Starting time and line at 0 holds the first event to a time of at least 0 and a line of at least
// 1. Times may repeat, but lines must rise strictly, so no line yields two events. lastLine is the
// highest line an event may come from.
void CheckEvents(const std::vector<ScriptEvent>& events, int lastLine) {
    long long time = 0;
    int line = 0;
    for (const ScriptEvent& e : events) {
        FUZZ_CHECK(e.time >= time && e.time <= kYearMs, "event time %lld after %lld", e.time, time);
        FUZZ_CHECK(e.line > line && e.line <= lastLine, "event line %d after %d (last allowed %d)", e.line, line,
                   lastLine);
        FUZZ_CHECK(e.action != ScriptAction::Key || e.keyCode >= 0, "negative key code %d", e.keyCode);
        FUZZ_CHECK(e.action != ScriptAction::Quit || e.exitCode >= 0, "negative exit code %lld", e.exitCode);
        FUZZ_CHECK(e.action != ScriptAction::Screenshot ||
                       (!e.path.empty() && e.path[0] != '#' && e.path.find_first_of(" \t\r\n") == std::string::npos),
                   "screenshot path '%s' is not one word", e.path.c_str());
        time = e.time;
        line = e.line;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptEvent> events;
    ScriptError error;
    // Neither 0 nor a line number, so ParseScript has to set the field itself: success must leave
    // 0, failure a line from 1 up.
    error.line = -7;
    bool ok = ParseScript(text, events, error);
    const int lines = LineCount(text);
    if (ok) {
        FUZZ_CHECK(error.line == 0 && error.message.empty(), "a successful parse reports line %d '%s'", error.line,
                   error.message.c_str());
        CheckEvents(events, lines);
    } else {
        // For an empty text lines is 0 and no error line can pass this check, so an empty text has
        // to parse.
        FUZZ_CHECK(error.line >= 1 && error.line <= lines, "error on line %d of %d", error.line, lines);
        FUZZ_CHECK(!error.message.empty(), "an error without a message on line %d", error.line);
        CheckEvents(events, error.line - 1);
        return 0;
    }

    // A recording (its first event a start) reads back only under its version line.
    const bool recorded = !events.empty() && events[0].action == ScriptAction::Start;
    std::string canonical = recorded ? "replay-format 1\n" : "";
    const int firstLine = recorded ? 2 : 1;
    for (const ScriptEvent& e : events) canonical += Render(e) + "\n";
    std::vector<ScriptEvent> again;
    ScriptError againError;
    FUZZ_CHECK(ParseScript(canonical, again, againError), "the canonical rendering fails on line %d: %s",
               againError.line, againError.message.c_str());
    // Comes before the loop because the loop indexes again with positions taken from events.
    FUZZ_CHECK(again.size() == events.size(), "%zu events read back as %zu", events.size(), again.size());
    for (size_t i = 0; i < events.size(); i++) {
        FUZZ_CHECK(SameEvent(events[i], again[i]), "event %zu '%s' reads back differently", i,
                   Render(events[i]).c_str());
        FUZZ_CHECK(again[i].line == static_cast<int>(i) + firstLine, "canonical event %zu on line %d", i,
                   again[i].line);
    }
    return 0;
}
