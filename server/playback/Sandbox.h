// The bubblewrap command line around the verify host: new namespaces of every kind (loopback-only
// network), no capabilities, an unprivileged user, the system read-only, of the build only the launcher,
// its two libraries and its resources, a small private /tmp as home, and a cleared environment.
// Depends on POSIX (stat, realpath, access).
#pragma once

#include <string>
#include <vector>

namespace swishmo {
namespace server {
namespace playback {

/// What the launcher needs to run, found from its path as the launcher itself finds them.
struct LauncherFiles {
    std::string launcher;                // absolute, symbolic links resolved
    std::string resDir;                  // absolute; empty: left to the launcher's own defaults
    std::vector<std::string> libraries;  // libhost.so and libSwishmo.so where they exist beside it
};

/// The launcher's files for launcher and resDir (resDir empty: the Res folder beside the launcher or
/// in its install tree, when there is one); false with a message when the launcher cannot be used.
bool FindLauncherFiles(const std::string& launcher, const std::string& resDir, LauncherFiles& files,
                       std::string& error);

/// The absolute path of an executable name on PATH; empty when there is none.
std::string FindOnPath(const std::string& name);

/// The environment the launcher runs with, in or out of the sandbox, its home at home.
std::vector<std::string> LauncherEnvironment(const LauncherFiles& files, const std::string& home);

/// The home folder the launcher gets inside the sandbox.
extern const char* const kSandboxHome;

/// bwrap's command line that runs command (command[0] one of files' paths) in the sandbox, with a
/// /tmp of at most tmpBytes.
std::vector<std::string> SandboxCommand(const std::string& bwrap, const LauncherFiles& files,
                                        const std::vector<std::string>& command, long long tmpBytes);

/// Whether bwrap can make the sandbox on this machine (it needs user namespaces): runs a trivial
/// command in it once; false with a message saying what failed.
bool SandboxWorks(const std::string& bwrap, std::string& error);

}  // namespace playback
}  // namespace server
}  // namespace swishmo
