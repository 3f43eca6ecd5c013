// The headless run's script: one timed event per line, times in milliseconds from the start on the
// virtual clock. ParseScript is a pure function of the text (no files, no globals). Depends on the C++ library.
#pragma once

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
};

struct ScriptEvent {
    long long time = 0;
    ScriptAction action = ScriptAction::Press;
    int x = 0;
    int y = 0;
    int keyCode = 0;
    long long exitCode = 0;
    std::string path;
    int line = 0;  // 1-based line of the script it came from
};

struct ScriptError {
    int line = 0;  // 1-based; 0 when there is no error
    std::string message;
};

/// Parses a whole script. Blank lines and lines whose first word starts with '#' are skipped, and a
/// word starting with '#' ends its line. Times must not go backwards. On the first malformed line
/// returns false with that line's number and what is wrong; events then holds the lines before it.
bool ParseScript(const std::string& text, std::vector<ScriptEvent>& events, ScriptError& error);

/// Reads and parses a script file; a file that cannot be read is reported as line 0.
bool LoadScript(const std::string& path, std::vector<ScriptEvent>& events, ScriptError& error);

}  // namespace detail
}  // namespace App
}  // namespace Host
