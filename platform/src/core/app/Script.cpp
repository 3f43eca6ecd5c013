// The headless script parser: words separated by blanks, one event per line.

#include "app/Script.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Host {
namespace App {
namespace detail {

namespace {

const long long kMaxTime = 1000LL * 60 * 60 * 24 * 365;  // a year of virtual time

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        if (line[i] == '#') break;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A whole-word decimal integer within [low, high].
bool ParseInteger(const std::string& word, long long low, long long high, long long& value) {
    if (word.empty() || word.size() > 20) return false;
    size_t i = (word[0] == '-' || word[0] == '+') ? 1 : 0;
    if (i == word.size()) return false;
    for (size_t k = i; k < word.size(); ++k) {
        if (word[k] < '0' || word[k] > '9') return false;
    }
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    value = v;
    return true;
}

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
    const size_t args = w.size() - 2;
    if (action == "press" || action == "move" || action == "release") {
        event.action = action == "press" ? ScriptAction::Press
                       : action == "move" ? ScriptAction::Move
                                          : ScriptAction::Release;
        long long x = 0, y = 0;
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
        event.path = w[2];
        return true;
    }
    if (action == "quit") {
        event.action = ScriptAction::Quit;
        long long code = 0;
        if (args > 1 || (args == 1 && !ParseInteger(w[2], 0, 0x7fffffffLL, code))) {
            message = "expected '<ms> quit [exit-code]' with an exit code of 0 or more";
            return false;
        }
        event.exitCode = code;
        return true;
    }
    message = "unknown action '" + action +
              "' (expected press, move, release, key, background, foreground, screenshot or quit)";
    return false;
}

}  // namespace

bool ParseScript(const std::string& text, std::vector<ScriptEvent>& events, ScriptError& error) {
    events.clear();
    error = ScriptError();
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    long long lastTime = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.find('\0') != std::string::npos) return Fail(error, lineNumber, "contains a NUL character");
        std::vector<std::string> words = SplitWords(line);
        if (words.empty()) continue;
        ScriptEvent event;
        std::string message;
        if (!ParseLine(words, event, message)) return Fail(error, lineNumber, message);
        if (event.time < lastTime) {
            return Fail(error, lineNumber,
                        "time " + std::to_string(event.time) + " is before the previous line's " +
                            std::to_string(lastTime) + " (times are absolute and must not go backwards)");
        }
        lastTime = event.time;
        event.line = lineNumber;
        events.push_back(event);
    }
    return true;
}

bool LoadScript(const std::string& path, std::vector<ScriptEvent>& events, ScriptError& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        events.clear();
        return Fail(error, 0, "cannot read the script file");
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseScript(text.str(), events, error);
}

}  // namespace detail
}  // namespace App
}  // namespace Host
