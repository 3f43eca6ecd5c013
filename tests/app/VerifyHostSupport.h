// What the tests of the launcher's checking side share: a play request as the verify host reads it,
// the host run over a file of requests, and its answers read back as key/value maps. Depends on
// app/LauncherSupport.h.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/LauncherSupport.h"

namespace launcher_test {

/// False in a build with AddressSanitizer, whose verify host leaves the address space unlimited.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHostLimitsAddressSpace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kHostLimitsAddressSpace = false;
#else
constexpr bool kHostLimitsAddressSpace = true;
#endif
#else
constexpr bool kHostLimitsAddressSpace = true;
#endif

using HostAnswer = std::map<std::string, std::string>;

struct HostRun {
    int status = -1;
    std::string greeting;             // the first line, without its newline
    std::vector<HostAnswer> answers;  // each answer's lines before its "end"
    std::string output;               // everything it wrote (stdout), for messages
};

inline std::string PlayRequest(const std::string& recording) {
    return "play " + std::to_string(recording.size()) + "\n" + recording;
}

/// Runs `swishmo --verify-host options` in runDir with requests on its stdin.
inline HostRun RunVerifyHost(const std::string& runDir, const std::string& requests, const std::string& options = "") {
    WriteFile(runDir + "/requests", requests);
    RunResult r = RunCommand("cd '" + runDir + "' && { '" + Env("SWISHMO_BUILD_DIR") + "/swishmo' --verify-host " +
                             options + " < requests > answers 2> host-errors; }");
    HostRun run;
    run.status = r.status;
    run.output = ReadFile(runDir + "/answers");
    std::istringstream lines(run.output);
    std::string line;
    std::getline(lines, run.greeting);
    HostAnswer answer;
    while (std::getline(lines, line)) {
        if (line == "end") {
            run.answers.push_back(answer);
            answer.clear();
            continue;
        }
        size_t space = line.find(' ');
        answer[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return run;
}

/// The value of key in a final-state dump ("score 50\n..."), or "" when it has none.
inline std::string StateValue(const std::string& dump, const std::string& key) {
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, key.size() + 1, key + " ") == 0) return line.substr(key.size() + 1);
    }
    return "";
}

}  // namespace launcher_test
