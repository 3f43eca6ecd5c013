// Scripts and recordings: one timed event per line, times in milliseconds from the start. A recording
// is a script with a version line first and the lines that pin a run down exactly (its start, each timer
// expiry, frame, clock reading and seeding). The parsers are pure functions of the text; LoadReplay reads
// a file. Depends on the C++ library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Host {
namespace App {
namespace detail {

enum class ScriptAction {
    Press,       // <ms> press <x> <y>
    Move,        // <ms> move <x> <y>
    Release,     // <ms> release <x> <y>
    Key,         // <ms> key <code or name>   (names: up down ok left right clear other)
    Background,  // <ms> background
    Foreground,  // <ms> foreground
    Screenshot,  // <ms> screenshot FILE.png  (the last drawn frame)
    Quit,        // <ms> quit [exit-code]
    // Lines a recording adds:
    Start,       // <ms> start            the program starts (first timed line)
    Timer,       // <ms> timer            the earliest armed timer expires
    Draw,        // <ms> draw             the requested frame is drawn
    KeyDown,     // <ms> keydown <code>
    KeyUp,       // <ms> keyup <code>
    Reseed,      // <ms> reseed <n>       the platform reseeds the generator (--seed)
    // Lines that belong to the step before them: what the program got when it asked.
    Clock,       // <ms> clock            the program read the clock and got <ms>
    Seed,        // <ms> seed <n>         the program seeded the generator with <n>
};

/// The version a recording's first line names: "replay-format <n>". Newer versions are refused.
/// Version 2 adds the header lines of a ticketed session ("logic <n>", "ticket <token>") after the
/// version line; a recording without them is written as version 1, which older releases read too.
constexpr int kReplayFormatVersion = 2;
constexpr int kPlainReplayFormat = 1;
constexpr int kTicketedReplayFormat = 2;
constexpr const char* kReplayFormatWord = "replay-format";
/// Larger files are refused before they are read: no recording of a sane run comes near this.
constexpr long long kMaxReplayBytes = 32LL * 1024 * 1024;
constexpr size_t kMaxReplayLineLength = 1024;

struct ScriptEvent {
    long long time = 0;
    ScriptAction action = ScriptAction::Press;
    int x = 0;
    int y = 0;
    int keyCode = 0;
    long long exitCode = 0;
    uint32_t seed = 0;
    std::string path;
    int line = 0;  // 1-based line of the script it came from
};

struct ScriptError {
    int line = 0;  // 1-based; 0 when there is no error
    std::string message;
};

/// A parsed script or recording.
struct ReplayFile {
    int version = 0;        // 0: a plain script (no version line)
    bool recorded = false;  // has a start line: timers fire, frames are drawn and the clock reads only as written
    bool hasSeed = false;   // carries a seed or reseed line (then --seed does not apply)
    int logic = 0;          // the "logic <n>" header line's game logic version; 0 when absent
    std::string ticket;     // the "ticket <token>" header line's token; empty when absent
    std::vector<ScriptEvent> events;
};

/// Parses a script or a recording. A recording's lines must keep their order: the version line, its
/// header lines (logic, then ticket; each at most once, from format 2 on), start, clock and seed lines
/// after a step, the closing quit last (a file cut short is refused).
bool ParseReplay(const std::string& text, ReplayFile& file, ScriptError& error);

/// Reads and parses a script or recording file; a file that cannot be read or is too large is
/// reported as line 0.
bool LoadReplay(const std::string& path, ReplayFile& file, ScriptError& error);

/// True for the lines that belong to the step before them (clock readings, the program's seedings).
inline bool IsAttachedLine(ScriptAction action) { return action == ScriptAction::Clock || action == ScriptAction::Seed; }

/// Parses a whole script. Blank lines and lines whose first word starts with '#' are skipped, and a
/// word starting with '#' ends its line. Times must not go backwards. On the first malformed line
/// returns false with that line's number and what is wrong; events then holds the lines before it.
bool ParseScript(const std::string& text, std::vector<ScriptEvent>& events, ScriptError& error);

/// Reads and parses a script file; a file that cannot be read is reported as line 0.
bool LoadScript(const std::string& path, std::vector<ScriptEvent>& events, ScriptError& error);

}  // namespace detail
}  // namespace App
}  // namespace Host
