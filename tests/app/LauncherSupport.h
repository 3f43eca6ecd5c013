// What the tests of the real swishmo launcher share: the build's and the tests' folders from the
// environment, a shell command run as a child process with its output and status, whole files read
// and written, and the corpus of scripts and recordings kept under tests/. Depends on POSIX popen.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace launcher_test {

inline std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

struct RunResult {
    int status = -1;
    std::string output;  // stdout and stderr together
};

/// Runs a shell command line and collects its output and exit status (-1 when it did not exit).
inline RunResult RunCommand(const std::string& command) {
    RunResult r;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
    int raw = pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

/// Every script (*.script) and recording (*.replay) under the sources' tests/, as paths relative to
/// it, in order (the browser tests' npm packages aside).
inline std::vector<std::string> CorpusUnderTests() {
    const std::filesystem::path tests = Env("SWISHMO_SOURCE_DIR") + "/tests";
    std::vector<std::string> corpus;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tests)) {
        const std::string extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".script" && extension != ".replay")) continue;
        const std::string relative = std::filesystem::relative(entry.path(), tests);
        if (relative.find("node_modules/") == std::string::npos) corpus.push_back(relative);
    }
    std::sort(corpus.begin(), corpus.end());
    return corpus;
}

/// How the corpus plays a file: a script from --seed 7 (as its rounds were scripted), a recording as it is.
inline std::string CorpusPlayArguments(const std::string& relative) {
    const std::string path = "'" + Env("SWISHMO_SOURCE_DIR") + "/tests/" + relative + "'";
    return relative.size() > 7 && relative.compare(relative.size() - 7, 7, ".script") == 0
               ? "--seed 7 --script " + path
               : "--headless --replay " + path;
}

}  // namespace launcher_test
