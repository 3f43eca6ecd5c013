// The launcher's score commands against the real swishmo-server of the build, started here on
// 127.0.0.1 with a free port and a data folder of its own, its wall clock run 1000 times as fast by
// faketime (a round's 100 s of real time pass in a tenth of a second): today's challenge played from a script is
// posted and ranked, a tampered recording is refused with the server's reason, and with no server
// at the address every command says so and exits 1. The server tests are skipped where the build
// has no server.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <regex>
#include <string>
#include <thread>

#include "app/LauncherSupport.h"

namespace {

using launcher_test::Env;
using launcher_test::ReadFile;
using launcher_test::RunCommand;
using launcher_test::RunResult;
using launcher_test::WriteFile;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// A port nothing listens on: bound, read and closed again.
int UnusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

std::string TodayUtc() {
    std::time_t now = std::time(nullptr);
    std::tm utc;
    gmtime_r(&now, &utc);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &utc);
    return buf;
}

// swishmo-server on a free port, its clock starting at 01:00 UTC today and running 1000 times as
// fast (the monotonic clock stays real). Stopped by its process group.
class ScoreServer {
public:
    bool Start(const std::string& build, const std::string& data, std::string& log) {
        int out[2];
        if (pipe(out) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            // A group of its own: faketime runs the server as its child, and both are stopped together.
            setpgid(0, 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            close(out[0]);
            setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
            // A sanitizer build's server must let the preloaded clock come before its runtime.
            const char* asan = std::getenv("ASAN_OPTIONS");
            std::string asanOptions = std::string(asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
            setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
            std::string fake = "@" + TodayUtc() + " 01:00:00 x1000";
            std::string server = build + "/swishmo-server", launcher = build + "/swishmo";
            execlp("faketime", "faketime", "-f", fake.c_str(), server.c_str(), "--listen", "127.0.0.1:0", "--data",
                   data.c_str(), "--launcher", launcher.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        output_ = fdopen(out[0], "r");
        char line[1024];
        std::smatch m;
        const std::regex address("listening on (http://127\\.0\\.0\\.1:[0-9]+)");
        while (output_ && std::fgets(line, sizeof line, output_)) {
            log += line;
            std::string text = line;
            if (std::regex_search(text, m, address)) {
                url_ = m[1];
                return true;
            }
        }
        return false;
    }
    void Stop() {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (output_) std::fclose(output_);
        output_ = nullptr;
    }
    ~ScoreServer() { Stop(); }
    const std::string& Url() const { return url_; }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
    std::string url_;
};

class ChallengeLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        build = Env("SWISHMO_BUILD_DIR");
        launcher = build + "/swishmo";
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            if (c == '/') c = '-';
        }
        runDir = Env("SWISHMO_HOME_DIR") + "/challenge-" + name;
        RunCommand("rm -rf " + Quote(runDir) + " && mkdir -p " + Quote(runDir + "/server"));
    }
    void StartServer() {
        struct stat st;
        if (stat((build + "/swishmo-server").c_str(), &st) != 0) GTEST_SKIP() << "the build has no swishmo-server";
        if (RunCommand("command -v faketime").status != 0) GTEST_SKIP() << "faketime is not installed";
        std::string log;
        ASSERT_TRUE(server.Start(build, runDir + "/server", log)) << log;
    }
    void TearDown() override { server.Stop(); }
    RunResult Launch(const std::string& args) {
        return RunCommand("cd " + Quote(runDir) + " && " + Quote(launcher) + " --home " + Quote(runDir + "/home") + " " + args);
    }
    // A ticket straight from the API.
    std::string Ticket() {
        RunResult r = RunCommand("curl -s -X POST -H 'Content-Type: application/json' -d '{\"board\":\"daily\"}' " +
                                 server.Url() + "/api/v1/tickets");
        std::smatch m;
        const std::regex token("\"ticket\" *: *\"(t1\\.[A-Za-z0-9._-]+)\"");
        return std::regex_search(r.output, m, token) ? std::string(m[1]) : "";
    }
    std::string build, launcher, runDir;
    ScoreServer server;
};

// A throw from each of the game's start spots (only the one the ball waits on throws), then the
// round's 90 s and the results screen.
std::string ThrowFromEverySpot() {
    const int spots[19][2] = {{580, 318}, {684, 248}, {760, 254}, {710, 318}, {596, 372}, {648, 334}, {564, 256},
                              {382, 342}, {198, 372}, {198, 240}, {376, 226}, {268, 352}, {496, 282}, {268, 372},
                              {364, 270}, {440, 348}, {534, 268}, {536, 328}, {530, 380}};
    std::string script;
    int t = 500;
    for (const auto& s : spots) {
        script += std::to_string(t) + " press " + std::to_string(s[0]) + " " + std::to_string(s[1]) + "\n";
        script += std::to_string(t + 34) + " move " + std::to_string(s[0] - 150) + " " + std::to_string(s[1] - 120) + "\n";
        script += std::to_string(t + 68) + " release " + std::to_string(s[0] - 150) + " " + std::to_string(s[1] - 120) + "\n";
        t += 300;
    }
    return script + "110000 quit\n";
}

TEST_F(ChallengeLauncherTest, NoServerAtTheAddressIsSaidPlainlyAndExitsOne) {
    const std::string url = "http://127.0.0.1:" + std::to_string(UnusedPort());
    WriteFile(runDir + "/round.replay", "swishmo-replay 1\n");
    ASSERT_EQ(Launch("--name 'Ann B'").status, 0);
    for (const char* command : {"--table", "--table all", "--daily --headless --frames 5", "--submit round.replay"}) {
        RunResult r = Launch("--server " + url + " " + std::string(command));
        EXPECT_EQ(r.status, 1) << command << "\n" << r.output;
        EXPECT_NE(r.output.find("cannot reach the score server at " + url), std::string::npos) << command << "\n" << r.output;
    }
}

TEST_F(ChallengeLauncherTest, CommandLinesTheClientRefuses) {
    struct Case {
        const char* args;
        const char* says;
    } cases[] = {
        {"--server http://127.0.0.1:1 --daily --table", "do not go together"},
        {"--daily", "need --server URL"},
        {"--server ftp://example --table", "is not an http:// or https:// address"},
        {"--server http://127.0.0.1:1 --table weekly", "--table: 'weekly'"},
        {"--name ab", "3 to 24 characters"},
        {"--server http://127.0.0.1:1 --daily --seed 3", "does not go with it"},
    };
    for (const Case& c : cases) {
        RunResult r = Launch(c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    }
    RunResult nameless = Launch("--server http://127.0.0.1:1 --daily");
    EXPECT_EQ(nameless.status, 1);
    EXPECT_NE(nameless.output.find("give --name NAME once"), std::string::npos) << nameless.output;
}

TEST_F(ChallengeLauncherTest, DailyRoundIsPostedRankedAndListed) {
    StartServer();
    if (IsSkipped() || HasFatalFailure()) return;
    WriteFile(runDir + "/throws.script", ThrowFromEverySpot());
    RunResult r = Launch("--server " + server.Url() + " --name 'Ann B' --daily --script throws.script");
    ASSERT_EQ(r.status, 0) << r.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.output, m, std::regex("Posted: score ([0-9]+), rank 1 on the daily table"))) << r.output;
    const std::string score = m[1];
    // The recording posted is the ticketed one, kept in the data folder; the key never shows.
    const std::string recording = ReadFile(runDir + "/home/last-round.replay");
    EXPECT_NE(recording.find("\nticket t1."), std::string::npos);
    const std::string key = ReadFile(runDir + "/home/player.key");
    ASSERT_GE(key.size(), 64u);
    EXPECT_EQ(r.output.find(key.substr(0, 64)), std::string::npos);

    for (const char* board : {"daily", "all"}) {
        RunResult table = Launch("--server " + server.Url() + " --table " + board);
        EXPECT_EQ(table.status, 0) << table.output;
        EXPECT_TRUE(std::regex_search(table.output, std::regex("\\n +1  Ann B +" + score + " "))) << table.output;
    }
    // The same recording again is answered as the first time; a new round with the name kept works.
    RunResult again = Launch("--server " + server.Url() + " --submit home/last-round.replay");
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("rank 1"), std::string::npos) << again.output;
}

TEST_F(ChallengeLauncherTest, TamperedRecordingGetsTheServersReasonAndExitsOne) {
    StartServer();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string ticket = Ticket();
    ASSERT_FALSE(ticket.empty());
    WriteFile(runDir + "/throws.script", ThrowFromEverySpot());
    ASSERT_EQ(Launch("--ticket " + ticket + " --script throws.script").status, 0);
    std::string recording = ReadFile(runDir + "/home/last-round.replay");
    // The start-up seed changed by one: the round no longer starts from the ticket's spots.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(recording, m, std::regex("\\n([0-9]+) seed ([0-9]+)\\n")));
    const std::string line = m[0], edited = "\n" + std::string(m[1]) + " seed " + std::to_string(std::stoull(m[2]) ^ 1) + "\n";
    recording.replace(recording.find(line), line.size(), edited);
    WriteFile(runDir + "/tampered.replay", recording);
    ASSERT_EQ(Launch("--name 'Ann B'").status, 0);
    RunResult r = Launch("--server " + server.Url() + " --submit tampered.replay");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("the server refused the round: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("(wrong_seed)"), std::string::npos) << r.output;
}

}  // namespace
