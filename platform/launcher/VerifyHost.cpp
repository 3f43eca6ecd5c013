// The verify host (VerifyHost.h). The host reads a request, forks a child for it and answers from
// the child's report, its exit and its resource use; the child limits itself, plays the recording on
// the virtual clock with output that draws and sounds nothing, and reports through a pipe. The host
// never parses a recording itself and never forwards the child's words unchecked.

#include "VerifyHost.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "app/LaunchOptions.h"
#include "app/LogicVersion.h"
#include "app/PlaybackOutcome.h"
#include "app/Script.h"

namespace verify_host {

namespace {

const size_t kMaxRequestLine = 64;
const size_t kMaxReportBytes = 4096;
const size_t kMaxReasonLength = 200;
// The child's exit status when an allocation failed (its memory limit).
const int kOutOfMemoryStatus = 86;
const int kReportFd = 3;  // where the child writes its report

// ---- reading requests -----------------------------------------------------------------------------

// Buffered reads from a file descriptor.
class Input {
public:
    explicit Input(int fd) : fd_(fd) {}

    enum class Line { kRead, kEnd, kBad };
    /// A line without its newline, at most max bytes: kEnd at EOF before any byte, kBad when it is longer
    /// or cut off by EOF.
    Line ReadLine(std::string& line, size_t max) {
        line.clear();
        for (;;) {
            if (begin_ == end_ && !Fill()) return line.empty() ? Line::kEnd : Line::kBad;
            char c = buffer_[begin_++];
            if (c == '\n') return Line::kRead;
            if (line.size() >= max) return Line::kBad;
            line += c;
        }
    }

    /// Exactly count bytes; false at EOF or an error before them.
    bool ReadBytes(size_t count, std::string& out) {
        out.clear();
        out.reserve(count);
        while (out.size() < count) {
            if (begin_ == end_ && !Fill()) return false;
            size_t take = std::min(end_ - begin_, count - out.size());
            out.append(buffer_ + begin_, take);
            begin_ += take;
        }
        return true;
    }

private:
    bool Fill() {
        for (;;) {
            ssize_t n = read(fd_, buffer_, sizeof buffer_);
            if (n > 0) {
                begin_ = 0;
                end_ = static_cast<size_t>(n);
                return true;
            }
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
    }

    int fd_;
    char buffer_[65536];
    size_t begin_ = 0;
    size_t end_ = 0;
};

// "play <nbytes>" with nbytes a plain decimal number no larger than the largest recording.
bool ParseRequest(const std::string& line, size_t& bytes) {
    const std::string word = "play ";
    if (line.compare(0, word.size(), word) != 0) return false;
    std::string digits = line.substr(word.size());
    if (digits.empty() || digits.size() > 12 || (digits.size() > 1 && digits[0] == '0')) return false;
    unsigned long long n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > static_cast<unsigned long long>(Host::App::detail::kMaxReplayBytes)) return false;
    bytes = static_cast<size_t>(n);
    return true;
}

// ---- answers --------------------------------------------------------------------------------------

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Printable ASCII on one line, cut to a sentence's length.
std::string PlainWords(const std::string& text) {
    std::string plain;
    for (char c : text) {
        if (plain.size() >= kMaxReasonLength) break;
        plain += (c >= 0x20 && c < 0x7F) ? c : ' ';
    }
    return plain;
}

struct Answer {
    std::string status = "failed";
    std::string reason;
    std::map<std::string, long long> numbers;  // score, state, rounds, length: those known
    double cpuSeconds = 0;

    std::string Text() const {
        std::string text = "status " + status + "\n";
        if (status != "finished") text += "reason " + PlainWords(reason.empty() ? "the playback failed" : reason) + "\n";
        for (const char* key : {"score", "state", "rounds", "length"}) {
            auto it = numbers.find(key);
            if (it != numbers.end()) text += std::string(key) + " " + std::to_string(it->second) + "\n";
        }
        char cpu[64];
        std::snprintf(cpu, sizeof cpu, "cpu %.6f\n", cpuSeconds);
        return text + cpu + "end\n";
    }
};

Answer Refusal(const std::string& status, const std::string& reason) {
    Answer a;
    a.status = status;
    a.reason = reason;
    return a;
}

// ---- the child ------------------------------------------------------------------------------------

// Lowers a limit to soft and hard; a limit the host already has lower (the sandbox's) stays as low.
void SetLimit(int resource, rlim_t soft, rlim_t hard) {
    struct rlimit limit;
    if (getrlimit(resource, &limit) == 0 && limit.rlim_max != RLIM_INFINITY) {
        soft = std::min(soft, limit.rlim_max);
        hard = std::min(hard, limit.rlim_max);
    }
    limit.rlim_cur = soft;
    limit.rlim_max = hard;
    setrlimit(resource, &limit);
}

// Whole seconds for RLIMIT_CPU: the soft limit rounded up (SIGXCPU), the hard one a second later
// (SIGKILL). The host compares the exact CPU time with the limit afterwards.
rlim_t CpuLimitSeconds(double seconds) { return static_cast<rlim_t>(std::max(1.0, std::ceil(seconds))); }

// AddressSanitizer reserves terabytes of address space for its shadow memory: a build with it cannot
// live under an address-space limit, so there the memory limit is left to the sandbox.
#if defined(__SANITIZE_ADDRESS__)
const bool kAddressSpaceLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kAddressSpaceLimited = false;
#else
const bool kAddressSpaceLimited = true;
#endif
#else
const bool kAddressSpaceLimited = true;
#endif

void ApplyLimits(const Limits& limits) {
    rlim_t cpu = CpuLimitSeconds(limits.cpuSeconds);
    SetLimit(RLIMIT_CPU, cpu, cpu + 1);
    if (kAddressSpaceLimited) {
        SetLimit(RLIMIT_AS, static_cast<rlim_t>(limits.memoryBytes), static_cast<rlim_t>(limits.memoryBytes));
    }
    SetLimit(RLIMIT_FSIZE, static_cast<rlim_t>(limits.fileBytes), static_cast<rlim_t>(limits.fileBytes));
    SetLimit(RLIMIT_NOFILE, static_cast<rlim_t>(limits.openFiles), static_cast<rlim_t>(limits.openFiles));
    SetLimit(RLIMIT_CORE, 0, 0);
}

// stdin and stdout belong to the host's conversation: the child reads nothing from it and anything
// it prints goes nowhere (stderr stays, for the log).
void DetachFromConversation() {
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        close(null);
        return;
    }
    int empty[2];
    if (pipe(empty) == 0) {
        dup2(empty[0], STDIN_FILENO);
        close(empty[0]);
        close(empty[1]);
    }
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

void OutOfMemory() {
    static const char kReport[] = "outcome memory\n";
    ssize_t ignored = write(kReportFd, kReport, sizeof kReport - 1);
    (void)ignored;
    _exit(kOutOfMemoryStatus);
}

// The "score" and "state" lines of the game's state file.
void ReadGameState(const std::string& path, std::string& report) {
    std::ifstream in(path);
    std::string key;
    long long value = 0;
    while (in >> key) {
        if ((key == "score" || key == "state") && in >> value) {
            report += key + " " + std::to_string(value) + "\n";
        } else {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
    }
}

// Plays recording in this (forked) process and writes the report; never returns.
[[noreturn]] void PlayInChild(HostMainFunction hostMain, char* programName, const std::string& recording,
                              const std::string& roundFolder, const Limits& limits, pid_t host) {
    // A playback never outlives its host.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != host) _exit(1);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    signal(SIGPIPE, SIG_DFL);
    DetachFromConversation();
    ApplyLimits(limits);
    std::set_new_handler(OutOfMemory);

    std::string report;
    Host::App::detail::ReplayFile file;
    Host::App::detail::ScriptError error;
    if (!Host::App::detail::ParseReplay(recording, file, error)) {
        report = "outcome mismatch\nreason the recording is damaged: line " + std::to_string(error.line) + ": " +
                 error.message + "\n";
    } else if (!file.recorded) {
        report = "outcome mismatch\nreason not a recording of a run (it has no start line)\n";
    } else {
        const std::string statePath = roundFolder + "/state.txt";
        setenv("SWISHMO_HOME_DIR", roundFolder.c_str(), 1);
        setenv("SWISHMO_DUMP_STATE", statePath.c_str(), 1);
        Host::App::detail::LaunchOptions options = Host::App::detail::GetLaunchOptions();
        options.headless = true;
        options.hasReplay = true;
        options.replayName = "recording";
        options.keepRecordings = false;
        long long length = file.events.empty() ? 0 : file.events.back().time;
        options.replay = std::move(file);
        Host::App::detail::SetLaunchOptions(options);
        char* args[] = {programName, nullptr};
        hostMain(1, args);
        const Host::App::detail::PlaybackOutcome& outcome = Host::App::detail::GetPlaybackOutcome();
        if (!outcome.played) {
            report = "outcome failed\nreason the game did not start\n";
        } else if (!outcome.fits) {
            report = "outcome mismatch\nreason line " + std::to_string(outcome.errorLine) + ": " + outcome.error + "\n";
        } else {
            report = "outcome finished\n";
        }
        report += "rounds " + std::to_string(outcome.roundEnds) + "\nlength " + std::to_string(length) + "\n";
        ReadGameState(statePath, report);
    }
    WriteAll(kReportFd, report);
    _exit(0);
}

// ---- the host's side of one round -----------------------------------------------------------------

long long MonotonicMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

double Seconds(const struct timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// Reads the child's report until it closes the pipe or the deadline passes; false at the deadline.
bool ReadReport(int fd, long long deadline, std::string& report) {
    char buffer[1024];
    for (;;) {
        long long left = deadline - MonotonicMs();
        if (left <= 0) return false;
        struct pollfd p = {fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        // A report larger than any the child writes is not one.
        if (report.size() < kMaxReportBytes) report.append(buffer, static_cast<size_t>(n));
    }
}

// Waits for the child until the deadline, then kills it; true when it was killed.
bool Reap(pid_t child, long long deadline, int& status, struct rusage& usage) {
    for (;;) {
        pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) return false;
        if (done < 0 && errno != EINTR) return false;
        if (MonotonicMs() >= deadline) break;
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    kill(child, SIGKILL);
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    return true;
}

// The child's report, checked: known keys once each, numbers in range, plain words.
bool ParseReport(const std::string& report, Answer& answer) {
    if (report.size() >= kMaxReportBytes || report.empty() || report.back() != '\n') return false;
    std::map<std::string, std::string> fields;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        size_t space = line.find(' ');
        if (space == std::string::npos) return false;
        if (!fields.emplace(line.substr(0, space), line.substr(space + 1)).second) return false;
    }
    static const std::map<std::string, std::string> kOutcomes = {
        {"finished", "finished"}, {"mismatch", "mismatch"}, {"failed", "failed"}};
    auto outcome = fields.find("outcome");
    if (outcome == fields.end()) return false;
    if (outcome->second == "memory") {
        answer = Refusal("limit", "the playback ran out of its memory limit");
        return true;
    }
    auto status = kOutcomes.find(outcome->second);
    if (status == kOutcomes.end()) return false;
    answer.status = status->second;
    auto reason = fields.find("reason");
    if (reason != fields.end()) answer.reason = reason->second;
    for (const char* key : {"score", "state", "rounds", "length"}) {
        auto it = fields.find(key);
        if (it == fields.end()) continue;
        const std::string& text = it->second;
        if (text.empty() || text.size() > 19 || text.find_first_not_of("-0123456789") != std::string::npos) return false;
        errno = 0;
        char* end = nullptr;
        long long value = std::strtoll(text.c_str(), &end, 10);
        if (errno != 0 || *end != '\0') return false;
        answer.numbers[key] = value;
    }
    // A finished playback says everything the answer needs.
    if (answer.status == "finished") {
        for (const char* key : {"score", "state", "rounds", "length"}) {
            if (!answer.numbers.count(key)) return false;
        }
    }
    return true;
}

std::string LimitSeconds(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// The answer for a child that ended (or was killed) after writing report.
Answer Judge(const std::string& report, bool killed, int status, double cpu, const Limits& limits) {
    Answer answer;
    const std::string cpuLimit = "the playback used more than its CPU limit of " + LimitSeconds(limits.cpuSeconds) + " s";
    if (killed) {
        answer = Refusal("limit", "the playback took longer than its wall-clock limit of " +
                                      std::to_string(limits.wallMilliseconds) + " ms");
    } else if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        if (signal == SIGXCPU || (signal == SIGKILL && cpu >= limits.cpuSeconds)) {
            answer = Refusal("limit", cpuLimit);
        } else if (signal == SIGXFSZ) {
            answer = Refusal("limit", "the playback wrote a file larger than its limit of " +
                                          std::to_string(limits.fileBytes) + " bytes");
        } else {
            answer = Refusal("failed", "the playback crashed (signal " + std::to_string(signal) + ")");
        }
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemoryStatus) {
        answer = Refusal("limit", "the playback ran out of its memory limit");
    } else if (!ParseReport(report, answer)) {
        answer = Refusal("failed", "the playback ended without a readable report");
    } else if (cpu > limits.cpuSeconds) {
        answer = Refusal("limit", cpuLimit);
    }
    answer.cpuSeconds = cpu;
    return answer;
}

Answer PlayOne(HostMainFunction hostMain, char* programName, const std::string& recording,
               const std::string& roundFolder, const Limits& limits) {
    std::error_code ignored;
    std::filesystem::remove_all(roundFolder, ignored);
    if (mkdir(roundFolder.c_str(), 0700) != 0) return Refusal("failed", "cannot make the playback's data folder");
    int reportPipe[2];
    if (pipe2(reportPipe, O_CLOEXEC) != 0) return Refusal("failed", "cannot open a pipe to the playback");
    long long deadline = MonotonicMs() + limits.wallMilliseconds;
    const pid_t host = getpid();
    pid_t child = fork();
    if (child < 0) {
        close(reportPipe[0]);
        close(reportPipe[1]);
        return Refusal("failed", std::string("cannot start the playback: ") + std::strerror(errno));
    }
    if (child == 0) {
        close(reportPipe[0]);
        if (dup2(reportPipe[1], kReportFd) < 0) _exit(1);
        if (reportPipe[1] != kReportFd) close(reportPipe[1]);
        PlayInChild(hostMain, programName, recording, roundFolder, limits, host);
    }
    close(reportPipe[1]);
    std::string report;
    bool inTime = ReadReport(reportPipe[0], deadline, report);
    close(reportPipe[0]);
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    bool killed = Reap(child, inTime ? deadline : MonotonicMs(), status, usage);
    std::filesystem::remove_all(roundFolder, ignored);
    return Judge(report, killed, status, Seconds(usage.ru_utime) + Seconds(usage.ru_stime), limits);
}

// A private folder for the children's data folders: under $TMPDIR, else /tmp.
bool MakeWorkFolder(std::string& folder) {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string pattern = base + "/swishmo-verify-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return false;
    folder = name.data();
    return true;
}

}  // namespace

int Serve(HostMainFunction hostMain, char* programName, const Limits& limits) {
    signal(SIGPIPE, SIG_IGN);
    std::string work;
    if (!MakeWorkFolder(work)) {
        std::fprintf(stderr, "swishmo: --verify-host: cannot make a working folder under $TMPDIR or /tmp: %s\n",
                     std::strerror(errno));
        return 2;
    }
    Host::App::detail::LaunchOptions options = Host::App::detail::GetLaunchOptions();
    options.headless = true;
    Host::App::detail::SetLaunchOptions(options);

    const std::string roundFolder = work + "/round";
    int exitStatus = 0;
    Input input(STDIN_FILENO);
    if (WriteAll(STDOUT_FILENO, "ready " + std::to_string(Host::App::detail::kLogicVersion) + "\n")) {
        for (;;) {
            std::string line;
            Input::Line got = input.ReadLine(line, kMaxRequestLine);
            if (got == Input::Line::kEnd) break;
            size_t bytes = 0;
            std::string recording;
            if (got == Input::Line::kBad || !ParseRequest(line, bytes)) {
                WriteAll(STDOUT_FILENO, Refusal("failed", "not a request: expected 'play <nbytes>'").Text());
                exitStatus = 2;
                break;
            }
            if (!input.ReadBytes(bytes, recording)) {
                WriteAll(STDOUT_FILENO, Refusal("failed", "the recording stops short of its announced length").Text());
                exitStatus = 2;
                break;
            }
            Answer answer = PlayOne(hostMain, programName, recording, roundFolder, limits);
            if (!WriteAll(STDOUT_FILENO, answer.Text())) break;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    return exitStatus;
}

}  // namespace verify_host
