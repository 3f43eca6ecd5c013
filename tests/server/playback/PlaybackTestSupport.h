// What the playback tests share: a scratch folder of their own, stand-in launchers copied into it
// with their placeholders filled, the processes whose command line names a path, and SIGPIPE ignored
// as the server ignores it. Depends on POSIX and std::filesystem.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "playback/Playback.h"

namespace playback_test {

// The server ignores SIGPIPE process-wide; so do the tests, or a host that went away would end them.
inline const bool kSigpipeIgnored = (signal(SIGPIPE, SIG_IGN), true);

inline std::string Env(const char* name, const char* fallback = "") {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

inline std::string SourceDir() { return Env("SWISHMO_SOURCE_DIR", SWISHMO_SOURCE_DIR_FALLBACK); }
inline std::string BuildDir() { return Env("SWISHMO_BUILD_DIR", "."); }

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

/// A fresh folder in the build folder, removed with everything in it at the end. Not under /tmp: the
/// sandbox has a /tmp of its own, and a server's data folder in the build is what it must hide.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = std::filesystem::absolute(BuildDir()).string() + "/playback-test-XXXXXX";
        if (mkdtemp(&pattern[0])) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

/// Copies the stand-in script name from this folder's sources to path, executable, with each
/// placeholder of fills replaced.
inline void InstallStandIn(const std::string& name, const std::string& path,
                           const std::map<std::string, std::string>& fills = {}) {
    std::string text = ReadFile(SourceDir() + "/tests/server/playback/" + name);
    for (const auto& fill : fills) {
        for (size_t at = text.find(fill.first); at != std::string::npos; at = text.find(fill.first, at))
            text.replace(at, fill.first.size(), fill.second);
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, text, 0755);
}

/// The number of live processes whose command line contains marker; with kill, SIGKILLs them.
inline int ProcessesNaming(const std::string& marker, bool killThem = false) {
    int found = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmdline = ReadFile(entry.path().string() + "/cmdline");
        std::string state = ReadFile(entry.path().string() + "/stat");
        size_t paren = state.rfind(')');
        bool zombie = paren != std::string::npos && paren + 2 < state.size() && state[paren + 2] == 'Z';
        if (zombie || cmdline.find(marker) == std::string::npos) continue;
        ++found;
        if (killThem) kill(std::stoi(name), SIGKILL);
    }
    return found;
}

inline int KillProcessesNaming(const std::string& marker) { return ProcessesNaming(marker, true); }

/// Waits up to seconds for no live process to name marker; the number still there.
inline int ProcessesNamingAfter(const std::string& marker, int seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int n = ProcessesNaming(marker);
    while (n > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        n = ProcessesNaming(marker);
    }
    return n;
}

/// True when bubblewrap can make a sandbox here; the tests that need it are skipped otherwise.
inline bool SandboxAvailable(std::string& why) {
    ScratchFolder scratch;
    std::string launcher = scratch.Path() + "/swishmo";
    InstallStandIn("verify-host-standin.sh", launcher);
    swishmo::server::PlaybackConfig config;
    config.launcher = launcher;
    return swishmo::server::MakePlayback(config, why) != nullptr;
}

inline const char* StatusName(swishmo::server::PlaybackResult::Status s) {
    using S = swishmo::server::PlaybackResult::Status;
    switch (s) {
    case S::Finished: return "Finished";
    case S::Mismatch: return "Mismatch";
    case S::LimitHit: return "LimitHit";
    case S::Failed: return "Failed";
    }
    return "?";
}

}  // namespace playback_test
