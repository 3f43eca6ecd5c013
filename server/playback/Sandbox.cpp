// The bubblewrap sandbox's command line (playback/Sandbox.h).

#include "playback/Sandbox.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "playback/ChildProcess.h"
#include "playback/HostChannel.h"

namespace swishmo {
namespace server {
namespace playback {

// Lies on the tmpfs that SandboxCommand mounts at /tmp, so it starts empty in each sandbox. It has
// to stay below /tmp: that mount remains writable after the root is remounted read-only.
const char* const kSandboxHome = "/tmp/home";

namespace {

// The launcher's library names and the folders it looks in, relative to its own folder.
const char* const kLibraries[] = {"libhost.so", "libSwishmo.so"};
// Tried in this order for each library, and the first hit wins. For a launcher in /opt/x/bin that
// means /opt/x/bin/libhost.so, then /opt/x/bin/../lib/libhost.so.
const char* const kLibraryFolders[] = {"", "/../lib"};
const char* const kResFolders[] = {"/Res", "/../share/swishmo/Res", "/../share/games/swishmo/Res"};
// Unprivileged inside: nobody.
const char* const kSandboxUser = "65534";
// Top-level system folders: on merged-/usr systems they are links into /usr and made as links.
const char* const kSystemFolders[] = {"/bin", "/sbin", "/lib", "/lib64", "/lib32", "/libx32"};
// The few files of /etc the launcher reads: the linker's cache and fontconfig's configuration.
const char* const kEtcFiles[] = {"/etc/ld.so.cache", "/etc/fonts"};

// stat follows symbolic links, so a link to a file counts as a file. Any stat failure, a denied
// folder included, reads as absent.
bool Exists(const std::string& path, bool folder) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

// realpath needs the path to exist, so an empty result also means it does not.
std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Under /usr, which the sandbox shows whole.
bool UnderUsr(const std::string& path) { return path.compare(0, 5, "/usr/") == 0; }

void Add(std::vector<std::string>& args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
}

}  // namespace

// A launcher or a named resource folder that cannot be used is an error. A library or default Res
// folder that is not found is only left out of files.
bool FindLauncherFiles(const std::string& launcher, const std::string& resDir, LauncherFiles& files,
                       std::string& error) {
    files = LauncherFiles();
    files.launcher = RealPath(launcher);
    if (files.launcher.empty() || !Exists(files.launcher, false) || access(files.launcher.c_str(), X_OK) != 0) {
        error = "the launcher " + launcher + " is not an executable file";
        return false;
    }
    // Taken from the resolved path, so a launcher reached through a link is searched for beside
    // the real file. The path is absolute, so rfind always finds a slash.
    std::string folder = files.launcher.substr(0, files.launcher.rfind('/'));
    for (const char* lib : kLibraries) {
        for (const char* sub : kLibraryFolders) {
            // Resolving removes the "..", which gives bwrap a plain bind path and lets UnderUsr
            // judge it by its first characters.
            std::string path = RealPath(folder + sub + "/" + lib);
            if (!path.empty() && Exists(path, false)) {
                files.libraries.push_back(path);
                break;
            }
        }
    }
    // A folder the caller names is final: when it is unusable, the default folders are not tried
    // instead.
    if (!resDir.empty()) {
        files.resDir = RealPath(resDir);
        if (files.resDir.empty() || !Exists(files.resDir, true)) {
            error = "the resource folder " + resDir + " is not a folder";
            return false;
        }
        return true;
    }
    for (const char* sub : kResFolders) {
        std::string path = RealPath(folder + sub);
        if (!path.empty() && Exists(path, true)) {
            files.resDir = path;
            break;
        }
    }
    return true;
}

std::string FindOnPath(const std::string& name) {
    const char* env = std::getenv("PATH");
    std::string path = env && *env ? env : "/usr/bin:/bin";
    size_t pos = 0;
    // pos ends one past the size, which stops the loop. With "/usr/bin:/bin" (13 characters) the
    // colon is at 8, so pos goes 0, 9, 14.
    while (pos <= path.size()) {
        size_t colon = path.find(':', pos);
        if (colon == std::string::npos) colon = path.size();
        std::string dir = path.substr(pos, colon - pos);
        pos = colon + 1;
        if (dir.empty() || dir[0] != '/') continue;  // relative entries depend on the working folder
        std::string candidate = dir + "/" + name;
        if (Exists(candidate, false) && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

std::vector<std::string> LauncherEnvironment(const LauncherFiles& files, const std::string& home) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin",     "HOME=" + home,
                                    "SWISHMO_HOME_DIR=" + home, "SDL_VIDEODRIVER=dummy",
                                    "SDL_AUDIODRIVER=dummy",    "SWISHMO_SILENT_MODE=1"};
    // Left unset when no folder was found, so that the launcher falls back on its own defaults.
    if (!files.resDir.empty()) env.push_back("SWISHMO_RES_DIR=" + files.resDir);
    return env;
}

// bwrap carries out its mount options in the order given, so the order of the Add calls below
// matters.
std::vector<std::string> SandboxCommand(const std::string& bwrap, const LauncherFiles& files,
                                        const std::vector<std::string>& command, long long tmpBytes) {
    std::vector<std::string> args = {bwrap};
    // --unshare-all only tries for a user namespace. Naming --unshare-user makes it compulsory,
    // and --disable-userns requires it. --clearenv has to precede the --setenv options, or it
    // would wipe them.
    Add(args, {"--unshare-all", "--unshare-user", "--disable-userns", "--uid", kSandboxUser, "--gid", kSandboxUser,
               "--cap-drop", "ALL", "--die-with-parent", "--new-session", "--clearenv"});
    for (const std::string& var : LauncherEnvironment(files, kSandboxHome)) {
        // Split at the first '=' only, so a value may itself contain one.
        size_t eq = var.find('=');
        Add(args, {"--setenv", var.substr(0, eq), var.substr(eq + 1)});
    }

    Add(args, {"--ro-bind", "/usr", "/usr"});
    for (const char* dir : kSystemFolders) {
        struct stat st;
        // lstat sees the link itself where stat would see its target. Folders this system lacks
        // are skipped, because --ro-bind fails on a missing source.
        if (lstat(dir, &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            // readlink writes no terminating NUL, so the string is built from n. A relative target
            // such as usr/bin is passed on as it is and resolves against the sandbox's root.
            ssize_t n = readlink(dir, target, sizeof target - 1);
            if (n > 0) Add(args, {"--symlink", std::string(target, size_t(n)), dir});
        } else if (S_ISDIR(st.st_mode)) {
            Add(args, {"--ro-bind", dir, dir});
        }
    }
    for (const char* etc : kEtcFiles) Add(args, {"--ro-bind-try", etc, etc});
    Add(args, {"--proc", "/proc", "--dev", "/dev"});
    // --size applies to the --tmpfs right after it. Mounting /tmp before the build's files are
    // bound keeps a launcher that lives below /tmp visible, since its bind then lands on top.
    Add(args, {"--size", std::to_string(tmpBytes), "--tmpfs", "/tmp", "--dir", kSandboxHome});

    // Of the build or install tree only these, each bound by itself: a data folder or a key file
    // beside them stays out of sight.
    std::vector<std::string> visible = {files.launcher};
    visible.insert(visible.end(), files.libraries.begin(), files.libraries.end());
    if (!files.resDir.empty()) visible.push_back(files.resDir);
    for (const std::string& path : visible) {
        // Bound at the same path as outside, so that command[0] and SWISHMO_RES_DIR mean the same
        // file on both sides.
        if (!UnderUsr(path)) Add(args, {"--ro-bind", path, path});
    }
    // Comes after all the mounts, because bwrap must still create their mount points in the root.
    // "--" keeps the command's own arguments from being read as bwrap options.
    Add(args, {"--remount-ro", "/", "--chdir", kSandboxHome, "--"});
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

// Runs `true` through the same SandboxCommand as a real playback, so an option or mount that bwrap
// refuses shows up here.
bool SandboxWorks(const std::string& bwrap, std::string& error) {
    LauncherFiles files;
    files.launcher = RealPath("/usr/bin/true");
    if (files.launcher.empty()) files.launcher = "/usr/bin/true";
    ChildSpec spec;
    spec.argv = SandboxCommand(bwrap, files, {files.launcher}, 1 << 20);
    // The environment of bwrap itself; the command inside gets only what --setenv passes.
    spec.env = {"PATH=/usr/bin:/bin"};
    HostChannel probe;
    if (!probe.Start(spec, error)) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // `true` prints nothing, so no line is expected. Only a timeout is decided here; other ends
    // are judged by the exit status.
    Exchange e = probe.Converse("", AwaitedText::FirstLine, deadline, 4096);
    if (e.end == ExchangeEnd::TimedOut) {
        probe.Kill();
        error = "bubblewrap did not start a sandbox within 10 seconds";
        return false;
    }
    int status = probe.Finish();
    if (status != 0) {
        std::string why = probe.LastErrorLine();
        error = "bubblewrap cannot make a sandbox here" + (why.empty() ? std::string() : ": " + why);
        return false;
    }
    return true;
}

}  // namespace playback
}  // namespace server
}  // namespace swishmo
