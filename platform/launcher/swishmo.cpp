// The swishmo launcher: reads the command line, settles the resource and data folders, tells libhost
// how to run (window or headless), then loads the game library and enters it through HostMain.
// Knows nothing of the game beyond its name, its library's name and its data folder's name.

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/LaunchOptions.h"
#include "app/LogicVersion.h"
#include "app/Script.h"
#include "app/Ticket.h"
#include "graphics/NullRaster.h"
#include "ScoreClient.h"
#include "VerifyHost.h"

#ifndef SWISHMO_VERSION
// Each macro in this block is a fallback: a value given by the build wins, because the #ifndef
// then skips the default.
#define SWISHMO_VERSION "0"
#endif
#ifndef SWISHMO_INSTALL_DATADIR
#define SWISHMO_INSTALL_DATADIR "/usr/local/share"
#endif
#ifndef SWISHMO_RELATIVE_DATADIR
// This and SWISHMO_RELATIVE_LIBDIR and SWISHMO_RELATIVE_ICONDIR must be string literals without a
// leading slash, since the code joins them directly to a "/../" literal: "/../" "share" becomes
// "/../share".
#define SWISHMO_RELATIVE_DATADIR "share"
#endif
#ifndef SWISHMO_RELATIVE_LIBDIR
#define SWISHMO_RELATIVE_LIBDIR "lib"
#endif
#ifndef SWISHMO_RELATIVE_ICONDIR
#define SWISHMO_RELATIVE_ICONDIR "share/icons"
#endif
#ifndef SWISHMO_INSTALL_ICONDIR
#define SWISHMO_INSTALL_ICONDIR "/usr/local/share/icons"
#endif

namespace {

const char* const kAppName = "Swishmo";
const char* const kLibraryName = "libSwishmo.so";
const char* const kDataFolderName = "swishmo";  // share/<this>/Res
const char* const kWindowIcon = "hicolor/64x64/apps/swishmo.png";  // under an icons/ folder
// Start-up failures end with this status too: no resource folder, an unreadable script or
// recording, a refused ticket, a library that does not load.
const int kUsageError = 2;

// The cast from dlsym's result to this type is unchecked, so it must match the library's HostMain.
// It is the same type as verify_host::HostMainFunction, which lets main pass the pointer to Serve
// as it is.
typedef int (*HostMainFunction)(int, char**);

// The limits' defaults here repeat the initialisers of verify_host::Limits, and the ranges repeat
// the bounds in ParseArguments; a change in one place needs the other.
const char* const kHelp =
    "Usage: swishmo [OPTION]...\n"
    "Swishmo, an arcade hoop-shooting game. Drag and release to throw.\n"
    "\n"
    "  --res DIR          read the pictures and sounds from DIR\n"
    "  --home DIR         keep the save file (Swishmo.Db) in DIR\n"
    "  --library PATH     load the game library from PATH\n"
    "  --silent           start with the phone's silent mode on (no sound effects)\n"
    "  --scale N          open the window at N times 800x480 (1 to 8)\n"
    "  --fullscreen       start in full screen\n"
    "  --headless         run with no window, on a virtual clock\n"
    "  --frames N         headless: stop after N drawn frames\n"
    "  --script FILE      headless: play the timed events in FILE\n"
    "  --replay FILE      play a recording (or a script) in the window at real speed;\n"
    "                     with --headless, on the virtual clock\n"
    "  --verify           with --replay: check a recording on the virtual clock, drawing\n"
    "                     and sounding nothing (its final state with SWISHMO_DUMP_STATE)\n"
    "  --verify-host      play recordings sent on standard input, each in a child process\n"
    "                     with the limits below, and answer where each ended (for a score server)\n"
    "  --limit-cpu S      --verify-host: a playback's CPU time in seconds (default 5)\n"
    "  --limit-memory N   --verify-host: its address space in bytes (default 512 MiB)\n"
    "  --limit-file N     --verify-host: the largest file it writes, in bytes (default 1 MiB)\n"
    "  --limit-files N    --verify-host: the files it has open at once (default 64)\n"
    "  --limit-wall MS    --verify-host: its real time in milliseconds (default 15000)\n"
    "  --screenshot FILE  headless: write the last frame to FILE (PNG) at exit\n"
    "  --render-scale N   headless: draw at N times 800x480 (1 to 4)\n"
    "  --seed N           reseed the random numbers with N right after start-up\n"
    "  --ticket TOKEN     play a score server's ticketed round: its seed, and a recording\n"
    "                     that ends on the round's results screen (window or --script)\n"
    "  --server URL       the score server, for the three options below\n"
    "  --daily            play today's challenge and post the round at its end\n"
    "  --submit FILE      post a recording and print the server's answer\n"
    "  --table [daily|all]  print today's or the all-time table\n"
    "  --name NAME        your name in the tables (kept in the data folder)\n"
    "  --version          print the version and exit\n"
    "  --help             print this help and exit\n"
    "\n"
    "--frames, --script and --screenshot imply --headless. Every run is recorded in the\n"
    "data folder: last-round.replay, and best-round.replay for a run that set a best score.\n"
    "Keys: Up/Down, Page Up/Page Down or +/- step the volume; M mutes all sound;\n"
    "F11 switches full screen; Escape quits.\n"
    "W/A/S/D or the keypad's 8/4/6/2 move a pointer, Space held is its finger; gamepads play too.\n";

// ParseArguments fills this and main uses it up: launch goes to libhost through SetLaunchOptions,
// while the other fields steer the launcher itself or become environment variables. In the path
// strings, empty means the option was not given.
struct Settings {
    std::string res;
    std::string home;
    std::string library;
    std::string scriptPath;
    std::string replayPath;
    std::string ticket;
    // A flag apart from the string, because "--ticket=" gives an empty token that must still reach
    // TakeTicket rather than pass for no ticket.
    bool hasTicket = false;
    bool verify = false;
    bool verifyHost = false;
    // The limits start with usable defaults, so their values cannot show whether an option set
    // them; this flag lets ParseArguments refuse a --limit option without --verify-host.
    bool hasLimits = false;
    verify_host::Limits limits;
    bool silent = false;
    Host::App::detail::LaunchOptions launch;
};

// stat follows symbolic links, so a link to a folder counts; a path that cannot be examined counts
// as no folder.
bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Asks the kernel for the running program's path instead of using argv[0], which may be a bare
// name found through PATH. /opt/game/bin/swishmo gives /opt/game/bin; when the link cannot be
// read, the current folder stands in.
std::string ExecutableFolder() {
    char buf[4096];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

// Returns the exit status so that a caller can report and leave in one statement.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "swishmo: %s\nTry 'swishmo --help'.\n", message.c_str());
    return kUsageError;
}

// A whole decimal number within [low, high].
bool ParseNumber(const std::string& text, unsigned long long low, unsigned long long high, unsigned long long& value) {
    // The largest unsigned 64-bit value, 18446744073709551615, has 20 digits, so anything longer
    // is refused unread. Leading zeros are allowed: "007" is 7.
    if (text.empty() || text.size() > 20) return false;
    for (char c : text) {
        // strtoull itself would skip leading blanks and accept a sign, turning "-1" into the
        // largest value; allowing digits only keeps that out.
        if (c < '0' || c > '9') return false;
    }
    // strtoull reports overflow only by setting errno and never clears it, so an older error would
    // otherwise look like one. 99999999999999999999 passes the length check and is caught this
    // way.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    // Written only on success; after a failure the caller's variable keeps its former value.
    value = v;
    return true;
}

// A decimal number of seconds, at least 0.001: digits with at most one point.
bool ParseSeconds(const std::string& text, double& value) {
    // strtod also reads signs, exponents, hexadecimal, "inf" and "nan", so the characters are
    // checked first. "5", ".5" and "2." pass; "1.2.3" fails because its first and last points
    // differ, and "1e3" because of the letter.
    if (text.empty() || text.size() > 16 || text.find_first_not_of("0123456789.") != std::string::npos ||
        text.find('.') != text.rfind('.') || text == ".") {
        return false;
    }
    double v = std::strtod(text.c_str(), nullptr);
    if (!(v >= 0.001) || v > 1e6) return false;
    value = v;
    return true;
}

// Parses argv into settings; returns -1 to go on, or the exit status to end with.
int ParseArguments(int argc, char** argv, Settings& s) {
    // One option per pass, with i moved once more when a value is taken from the next argument. A
    // repeated option overwrites the earlier one, so "--scale 2 --scale 3" leaves 3. Errors and
    // --help end the parse where they stand: "--bogus --help" reports the unknown option.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasInlineValue = false;
        size_t eq = arg.find('=');
        // Only the first equals sign splits, so a value may contain more: "--script=a=b.txt" gives
        // "--script" and "a=b.txt".
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasInlineValue = true;
        }
        // An inline value wins, even an empty one. Otherwise the next argument is taken whatever
        // it looks like, so "--res --silent" names a folder "--silent"; i is captured by
        // reference, which makes the loop skip the argument taken.
        auto takesValue = [&](const char* what) -> bool {
            if (hasInlineValue) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            (void)what;
            return true;
        };
        // A flag written with a value, such as "--silent=1", fails this test, matches no later
        // branch and ends as an unknown option.
        auto flagOnly = [&]() { return !hasInlineValue; };
        unsigned long long n = 0;

        if (arg == "--help" && flagOnly()) {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--version" && flagOnly()) {
            std::printf("swishmo %s\n", SWISHMO_VERSION);
            return 0;
        } else if (arg == "--silent" && flagOnly()) {
            s.silent = true;
        } else if (arg == "--fullscreen" && flagOnly()) {
            s.launch.fullscreen = true;
        } else if (arg == "--headless" && flagOnly()) {
            s.launch.headless = true;
        } else if (arg == "--res" || arg == "--home" || arg == "--library" || arg == "--script" ||
                   arg == "--replay" || arg == "--screenshot") {
            // An empty value is refused because an empty string in Settings means the option was
            // not given, and it would be dropped without a word.
            if (!takesValue(arg.c_str()) || value.empty()) return UsageError(arg + " needs a value");
            if (arg == "--res") s.res = value;
            if (arg == "--home") s.home = value;
            if (arg == "--library") s.library = value;
            if (arg == "--script") s.scriptPath = value;
            if (arg == "--replay") s.replayPath = value;
            if (arg == "--screenshot") s.launch.screenshot = value;
        } else if (arg == "--verify" && flagOnly()) {
            s.verify = true;
        } else if (arg == "--verify-host" && flagOnly()) {
            s.verifyHost = true;
        } else if (arg == "--limit-cpu") {
            if (!takesValue("S") || !ParseSeconds(value, s.limits.cpuSeconds)) {
                return UsageError("--limit-cpu needs a number of seconds from 0.001 to 1000000");
            }
            s.hasLimits = true;
        } else if (arg == "--limit-memory" || arg == "--limit-file" || arg == "--limit-files" || arg == "--limit-wall") {
            // Bytes from a mebibyte, file bytes from one, open files from the few any run needs.
            const unsigned long long low = arg == "--limit-memory" ? (1ULL << 20) : arg == "--limit-files" ? 8 : 1;
            const unsigned long long high = arg == "--limit-files" ? 65536 : arg == "--limit-wall" ? 86400000ULL : (1ULL << 50);
            if (!takesValue("N") || !ParseNumber(value, low, high, n)) {
                return UsageError(arg + " needs a number from " + std::to_string(low) + " to " + std::to_string(high));
            }
            // The highest bound above is 2 to the power 50, so the value fits a signed 64-bit
            // number unchanged.
            long long v = static_cast<long long>(n);
            if (arg == "--limit-memory") s.limits.memoryBytes = v;
            if (arg == "--limit-file") s.limits.fileBytes = v;
            if (arg == "--limit-files") s.limits.openFiles = v;
            if (arg == "--limit-wall") s.limits.wallMilliseconds = v;
            s.hasLimits = true;
        } else if (arg == "--ticket") {
            if (!takesValue("TOKEN")) return UsageError("--ticket needs a token");
            s.ticket = value;
            s.hasTicket = true;
        } else if (arg == "--scale") {
            if (!takesValue("N")) return UsageError("--scale needs a number");
            if (!ParseNumber(value, 1, 8, n)) return UsageError("--scale: '" + value + "' is not a number from 1 to 8");
            s.launch.scale = static_cast<int>(n);
        } else if (arg == "--render-scale") {
            if (!takesValue("N")) return UsageError("--render-scale needs a number");
            if (!ParseNumber(value, 1, 4, n)) {
                return UsageError("--render-scale: '" + value + "' is not a number from 1 to 4");
            }
            s.launch.renderScale = static_cast<int>(n);
        } else if (arg == "--frames") {
            if (!takesValue("N")) return UsageError("--frames needs a number");
            if (!ParseNumber(value, 0, 1000000000ULL, n)) {
                return UsageError("--frames: '" + value + "' is not a number from 0 to 1000000000");
            }
            // The upper bound of 1000000000 keeps the value within a 32-bit int. Zero is a real
            // request: the checks below take any count from 0 up as given.
            s.launch.frames = static_cast<int>(n);
        } else if (arg == "--seed") {
            if (!takesValue("N")) return UsageError("--seed needs a number");
            if (!ParseNumber(value, 0, 4294967295ULL, n)) {
                return UsageError("--seed: '" + value + "' is not a number from 0 to 4294967295");
            }
            // Zero is a valid seed, so a flag says whether one was given.
            s.launch.hasSeed = true;
            s.launch.seed = static_cast<unsigned int>(n);
        } else {
            // Quotes argv[i] rather than arg, which may have lost its "=value" part; no value has
            // been taken in this branch, so i still points at the option.
            return UsageError("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    // Combinations are checked only once the whole line is read, so the order of the options makes
    // no difference.
    if (!s.scriptPath.empty() && !s.replayPath.empty()) return UsageError("--script and --replay do not go together");
    if (s.hasTicket && s.launch.hasSeed) return UsageError("--ticket and --seed do not go together (the ticket gives the seed)");
    if (s.hasTicket && !s.replayPath.empty()) return UsageError("--ticket and --replay do not go together");
    if (s.verify && s.replayPath.empty()) return UsageError("--verify needs --replay FILE");
    if (s.verify && !s.launch.screenshot.empty()) return UsageError("--verify draws nothing: no --screenshot");
    if (s.hasLimits && !s.verifyHost) return UsageError("the --limit options belong to --verify-host");
    if (s.verifyHost && (s.hasTicket || s.verify || s.launch.hasSeed || s.launch.frames >= 0 || !s.scriptPath.empty() ||
                         !s.replayPath.empty() || !s.launch.screenshot.empty())) {
        return UsageError("--verify-host takes only --res, --library and the --limit options");
    }
    if (s.verify) s.launch.headless = true;
    // Set after the checks, so an implied headless run behaves just like one asked for with
    // --headless.
    if (s.launch.frames >= 0 || !s.scriptPath.empty() || !s.launch.screenshot.empty()) s.launch.headless = true;
    return -1;
}

// Reads the script or recording at path into the launch options; false with the message said.
bool LoadPlayback(const std::string& path, const char* what, Host::App::detail::LaunchOptions& launch) {
    // Scripts and recordings go through the same reader, and the file's own content, not the
    // option that named it, decides below which kind it is. A recording given to --script
    // therefore plays as a recording.
    Host::App::detail::ReplayFile file;
    Host::App::detail::ScriptError error;
    if (!Host::App::detail::LoadReplay(path, file, error)) {
        if (error.line == 0 && error.message == "cannot read the file") {
            std::fprintf(stderr, "swishmo: cannot read the %s %s\n", what, path.c_str());
        } else if (error.line == 0) {
            std::fprintf(stderr, "swishmo: %s: %s\n", path.c_str(), error.message.c_str());
        } else {
            std::fprintf(stderr, "swishmo: %s:%d: %s\n", path.c_str(), error.line, error.message.c_str());
        }
        return false;
    }
    // --seed stands in for a seed only where the file carries none.
    if (file.hasSeed) launch.hasSeed = false;
    launch.replayName = path;
    // The file's contents are moved out in either branch, so anything else needed from it must be
    // read before this point.
    if (file.recorded) {
        launch.hasReplay = true;
        launch.replay = std::move(file);
    } else {
        launch.hasScript = true;
        launch.script = std::move(file.events);
    }
    return true;
}

// Checks the ticket's shape and takes its seed into the launch options; false with the message said.
bool TakeTicket(const std::string& token, Host::App::detail::LaunchOptions& launch) {
    Host::App::detail::TicketFields fields;
    std::string why;
    if (!Host::App::detail::ReadTicket(token, fields, why)) {
        std::fprintf(stderr, "swishmo: --ticket: not a score server's ticket: %s\n", why.c_str());
        return false;
    }
    // A different logic version only brings a warning: the ticket is still taken and the round can
    // be played.
    if (fields.logic != Host::App::detail::kLogicVersion) {
        std::fprintf(stderr,
                     "swishmo: this ticket is for game logic version %d and this program plays version %d: "
                     "the server will not accept the round\n",
                     fields.logic, Host::App::detail::kLogicVersion);
    }
    // The ticket's seed has a field of its own, so hasSeed and seed stay untouched; ParseArguments
    // has already refused --seed beside a ticket.
    launch.hasTicket = true;
    launch.ticket = token;
    launch.ticketSeed = fields.seed;
    return true;
}

// The resource folder: --res, $SWISHMO_RES_DIR, Res/ beside the launcher, the install tree's
// share/swishmo/Res next to the launcher's bin/, the configured install datadir.
bool FindResourceFolder(const Settings& s, std::string& folder, std::string& tried) {
    // --res or the environment variable, when set, is the only candidate: a mistyped folder ends
    // in an error instead of quietly using another one. The three built-in places are tried only
    // when neither is given, and an empty variable counts as unset.
    std::vector<std::string> candidates;
    const char* env = std::getenv("SWISHMO_RES_DIR");
    if (!s.res.empty()) {
        candidates.push_back(s.res);
    } else if (env && *env) {
        candidates.push_back(env);
    } else {
        std::string exeDir = ExecutableFolder();
        candidates.push_back(exeDir + "/Res");
        // The ".." stays in the path for the system to resolve: from /opt/game/bin the default
        // gives /opt/game/bin/../share/swishmo/Res.
        candidates.push_back(exeDir + "/../" SWISHMO_RELATIVE_DATADIR "/" + kDataFolderName + "/Res");
        candidates.push_back(std::string(SWISHMO_INSTALL_DATADIR) + "/" + kDataFolderName + "/Res");
    }
    for (const std::string& c : candidates) {
        if (IsDirectory(c)) {
            folder = c;
            return true;
        }
        // Each failed path starts on a new line, so main can put the whole list straight after its
        // "looked in:".
        tried += "\n  " + c;
    }
    return false;
}

// The game library: --library, else beside the launcher, else the install tree's lib folder.
std::vector<std::string> LibraryCandidates(const Settings& s) {
    // A path given by the user stands alone, so a failure to load it is reported rather than
    // hidden by another copy of the library.
    if (!s.library.empty()) return {s.library};
    std::string exeDir = ExecutableFolder();
    // With the default SWISHMO_RELATIVE_LIBDIR the last two paths are the same; they differ only
    // when the build names another folder, such as lib64.
    return {exeDir + "/" + kLibraryName, exeDir + "/../lib/" + kLibraryName,
            exeDir + "/../" SWISHMO_RELATIVE_LIBDIR "/" + kLibraryName};
}

// The window's icon from the icon theme tree: icons/ beside the launcher (the build tree), the install
// tree's share/icons next to the launcher's folder, the configured install prefix. None found: no icon.
std::string FindWindowIcon() {
    std::string exeDir = ExecutableFolder();
    for (const std::string& icons : {exeDir + "/icons", exeDir + "/../" SWISHMO_RELATIVE_ICONDIR,
                                     std::string(SWISHMO_INSTALL_ICONDIR)}) {
        if (IsFile(icons + "/" + kWindowIcon)) return icons + "/" + kWindowIcon;
    }
    return "";
}

}  // namespace

// The order matters: the score options come out first, then the arguments are parsed, the
// environment and null output are set, the playback and ticket are read, and only then is the
// library loaded and given the launch options. Whatever the library may read as it loads has to be
// settled before dlopen.
int main(int argc, char** argv) {
    // The score server's options are the client's; the rest are the game's own.
    score_client::Options score;
    // This has to come before ParseArguments, which would refuse --daily or --table as unknown.
    // Since -1 means go on, any status from 0 up ends the program.
    int scoreUsage = score_client::TakeOptions(argc, argv, score);
    if (scoreUsage >= 0) return scoreUsage;
    if (score.given) return score_client::Run(score, argc, argv);

    Settings s;
    s.launch.title = kAppName;
    int early = ParseArguments(argc, argv, s);
    if (early >= 0) return early;
    // An empty result is no error here, unlike a missing resource folder.
    s.launch.icon = FindWindowIcon();

    std::string resFolder, tried;
    if (!FindResourceFolder(s, resFolder, tried)) {
        std::fprintf(stderr, "swishmo: no resource folder found; looked in:%s\nGive one with --res DIR.\n",
                     tried.c_str());
        return kUsageError;
    }
    // The folder reaches the library through the environment. The final 1 overwrites an inherited
    // value, so --res wins, and a verify host that starts itself again finds the same folder.
    setenv("SWISHMO_RES_DIR", resFolder.c_str(), 1);
    // Without --home an inherited SWISHMO_HOME_DIR stays in force; the silent setting below is
    // likewise only ever switched on here.
    if (!s.home.empty()) setenv("SWISHMO_HOME_DIR", s.home.c_str(), 1);
    if (s.silent) setenv("SWISHMO_SILENT_MODE", "1", 1);

    // A playback nobody sees draws and sounds nothing; set before the game library is loaded, so
    // that nothing of the other kind is ever made.
    if (s.verify || s.verifyHost) Host::Graphics::detail::SetNullOutput(true);
    // ParseArguments refuses --script together with --replay, so at most one path is set; when
    // neither is, this is the empty string and nothing is loaded.
    const std::string& playback = s.scriptPath.empty() ? s.replayPath : s.scriptPath;
    const char* what = s.scriptPath.empty() ? "replay" : "script";
    if (!playback.empty() && !LoadPlayback(playback, what, s.launch)) return kUsageError;
    // Handled after LoadPlayback because only reading the file shows whether a --script file is
    // really a recording, which would bring its own run instead of the ticket's.
    if (s.hasTicket) {
        if (s.launch.hasReplay) return UsageError("--ticket plays a fresh round: its script cannot be a recording");
        if (!TakeTicket(s.ticket, s.launch)) return kUsageError;
    }
    // Switched on for whatever is run from here; the verify host's children switch it off again
    // for their playbacks.
    s.launch.keepRecordings = true;

    // The verify host forks a child per round: symbols bound once here, at load, are not looked up
    // again by every child. The dynamic linker binds at load when LD_BIND_NOW is set, so the host
    // starts itself again with it (and goes on as it is when that cannot be done).
    if (s.verifyHost && !std::getenv("LD_BIND_NOW")) {
        // Setting the variable also stops the restart from repeating, because the new process
        // finds it set. execv returns only when it fails, and ParseArguments leaves argv
        // unchanged, so the new process reads the same options.
        setenv("LD_BIND_NOW", "1", 1);
        execv("/proc/self/exe", argv);
    }

    void* library = nullptr;
    std::string libraryErrors;
    for (const std::string& path : LibraryCandidates(s)) {
        // A path from --library goes to dlopen unchecked, so the loader's own message explains a
        // failure, and a bare name without a slash is looked up on the loader's search path.
        // Built-in candidates are checked first to report a plain "not found".
        if (!s.library.empty() || IsFile(path)) {
            // RTLD_NOW makes a missing function fail here, with a message, instead of in the
            // middle of a game; RTLD_GLOBAL offers the library's symbols to libraries loaded
            // later.
            library = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
            if (library) break;
            // dlerror clears its message once read, so it is called once and the result kept. A
            // candidate that exists but does not load is noted, and the next one is still tried.
            const char* why = dlerror();
            libraryErrors += "\n  " + path + ": " + (why ? why : "cannot be loaded");
        } else {
            libraryErrors += "\n  " + path + ": not found";
        }
    }
    if (!library) {
        std::fprintf(stderr, "swishmo: cannot load the game library %s:%s\n", kLibraryName, libraryErrors.c_str());
        return kUsageError;
    }
    // dlsym looks up the plain name, so the library must export HostMain with C linkage.
    HostMainFunction hostMain = reinterpret_cast<HostMainFunction>(dlsym(library, "HostMain"));
    if (!hostMain) {
        std::fprintf(stderr, "swishmo: the game library has no HostMain\n");
        return kUsageError;
    }

    // Must come before either way into the game: Serve reads these options back and adjusts them,
    // and its children start from that copy.
    Host::App::detail::SetLaunchOptions(s.launch);
    // HostMain is not entered in this process on this path; Serve hands it to the child forked for
    // each recording.
    if (s.verifyHost) return verify_host::Serve(hostMain, argv[0], s.limits);
    // The game sees only the program's name, as its settings travel through the launch options and
    // the environment. The closing null follows the argv convention and is not counted in the 1
    // passed below.
    char* programArgs[] = {argv[0], nullptr};
    int status = hostMain(1, programArgs);
    // The library stays loaded: objects it made may still be torn down at exit.
    return status;
}
