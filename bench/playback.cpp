// The CPU a score server spends to verify one recorded 90-second round: through the sandboxed
// playback worker (bubblewrap, one verify host that loaded the game once and forks a child per
// round, drawing nothing) beside a plain `swishmo --headless --replay` process per round, which
// draws every frame. CPU is the children's (getrusage RUSAGE_CHILDREN, and /proc for the sandbox's
// processes), so it includes start-up, the sandbox and the host's own share; the figures are per round, with their ratio and the verified
// rounds a second one core sustains. Depends on the playback worker, Google Benchmark and POSIX.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "baseline.h"
#include "playback/Playback.h"

extern char** environ;

namespace {

using swishmo::server::MakePlayback;
using swishmo::server::Playback;
using swishmo::server::PlaybackConfig;
using swishmo::server::PlaybackResult;

// Rounds per measurement: enough to spread the host's start-up, few enough to stay short.
const int kRounds = 100;

std::string BuildFolder() {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path = n > 0 ? std::string(exe, size_t(n)) : std::string("./bench/x");
    path = path.substr(0, path.rfind('/'));      // bench/
    return path.substr(0, path.rfind('/'));      // the build folder
}

std::string Launcher() { return BuildFolder() + "/swishmo"; }
std::string ResFolder() { return BuildFolder() + "/Res"; }

double ChildrenCpuSeconds() {
    struct rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU of the live processes whose command line names marker, with that of the children they reaped,
// from /proc: the sandbox's processes are not our children's children for getrusage (the rounds are
// reaped inside it), so the verify host and bubblewrap are read there before they end.
double LiveCpuSecondsNaming(const std::string& marker) {
    double ticks = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream cmd(entry.path().string() + "/cmdline", std::ios::binary);
        std::string cmdline((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
        if (cmdline.find(marker) == std::string::npos) continue;
        std::ifstream statFile(entry.path().string() + "/stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        size_t paren = stat.rfind(')');
        if (paren == std::string::npos) continue;
        // After the name: state, then fields 4..; utime, stime, cutime, cstime are fields 14 to 17.
        std::istringstream fields(stat.substr(paren + 2));
        std::string field;
        for (int i = 3; i <= 17 && fields >> field; ++i) {
            if (i >= 14) ticks += std::stod(field);
        }
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// Runs argv to its end with output discarded; its exit status, -1 when it could not run.
int RunQuietly(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Scratch {
    std::string path;
    Scratch() {
        char name[] = "/tmp/swishmo-bench-playback-XXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// The ticketed round of tests/app/replay: a 90-second round that ends on its first results frame,
// as every round the server verifies does.
const std::string& RecordedRound() {
    static std::string round;
    if (round.empty()) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        std::ifstream in(std::string(SWISHMO_SOURCE_DIR) + "/tests/app/replay/ticket-round.replay", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        round = s.str();
    }
    return round;
}

double gPlainCpuPerRound = 0;

// One launcher process per round, drawing every frame: how a round was checked before the server.
void BM_PlainHeadlessReplay(benchmark::State& state) {
    static Scratch files;
    const std::string& round = RecordedRound();
    if (round.empty()) return state.SkipWithError("no round was recorded (is the launcher built?)");
    std::string file = files.path + "/round.replay";
    std::ofstream(file, std::ios::binary) << round;
    double before = ChildrenCpuSeconds();
    for (auto _ : state) {
        if (RunQuietly({Launcher(), "--headless", "--res", ResFolder(), "--home", files.path, "--replay", file}) != 0)
            return state.SkipWithError("the plain replay failed");
    }
    gPlainCpuPerRound = (ChildrenCpuSeconds() - before) / double(state.iterations());
    state.counters["cpu_s_per_round"] = gPlainCpuPerRound;
}

// Rounds through the playback worker; state.range(0) 1 runs it in the sandbox, 0 without.
void BM_VerifiedRound(benchmark::State& state) {
    const std::string& round = RecordedRound();
    if (round.empty()) return state.SkipWithError("no round was recorded (is the launcher built?)");
    PlaybackConfig config;
    config.launcher = Launcher();
    config.resDir = ResFolder();
    config.sandbox = state.range(0) != 0;
    double before = ChildrenCpuSeconds();
    double playbackCpu = 0;
    std::string error;
    std::unique_ptr<Playback> playback = MakePlayback(config, error);
    if (!playback) return state.SkipWithError(error.c_str());
    for (auto _ : state) {
        PlaybackResult r = playback->Play(round);
        if (r.status != PlaybackResult::Status::Finished) return state.SkipWithError(r.reason.c_str());
        playbackCpu += r.cpuSeconds;
    }
    // The sandbox probe's CPU (reaped by us) and the running host's with its rounds, before it ends.
    double total = ChildrenCpuSeconds() - before + LiveCpuSecondsNaming(Launcher());
    playback.reset();
    double perRound = total / double(state.iterations());
    state.counters["cpu_s_per_round"] = perRound;
    state.counters["playback_cpu_s_per_round"] = playbackCpu / double(state.iterations());
    state.counters["rounds_per_s_per_core"] = perRound > 0 ? 1.0 / perRound : 0;
    if (gPlainCpuPerRound > 0) state.counters["cpu_ratio_to_plain"] = perRound / gPlainCpuPerRound;
}

// One sandboxed worker per core, each in its own thread as the server runs them, all playing rounds
// at once: verified rounds a second on this machine in real time, and per core.
void BM_VerifiedRoundsOnAllCores(benchmark::State& state) {
    const std::string& round = RecordedRound();
    if (round.empty()) return state.SkipWithError("no round was recorded (is the launcher built?)");
    const int workers = std::max(1, int(std::thread::hardware_concurrency()));
    const int roundsEach = 20;
    PlaybackConfig config;
    config.launcher = Launcher();
    config.resDir = ResFolder();
    std::vector<std::unique_ptr<Playback>> playbacks(static_cast<size_t>(workers));
    std::atomic<int> failed{0};
    for (auto _ : state) {
        std::vector<std::thread> threads;
        auto start = std::chrono::steady_clock::now();
        for (int w = 0; w < workers; ++w) {
            threads.emplace_back([&, w] {
                std::string error;
                auto& p = playbacks[size_t(w)];
                p = MakePlayback(config, error);
                if (!p) {
                    failed += roundsEach;
                    return;
                }
                for (int i = 0; i < roundsEach; ++i) {
                    if (p->Play(round).status != PlaybackResult::Status::Finished) ++failed;
                }
                p.reset();  // in the thread that started its host
            });
        }
        for (std::thread& t : threads) t.join();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["workers"] = workers;
        state.counters["rounds_per_s"] = double(workers * roundsEach) / seconds;
        state.counters["rounds_per_s_per_core"] = double(roundsEach) / seconds;
    }
    if (failed > 0) state.SkipWithError("some rounds did not finish");
}

}  // namespace

SWISHMO_BENCH_BASELINE();
BENCHMARK(BM_PlainHeadlessReplay)->Iterations(kRounds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VerifiedRound)->Arg(1)->Arg(0)->Iterations(kRounds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VerifiedRoundsOnAllCores)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
