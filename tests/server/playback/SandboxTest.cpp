// The sandbox against a hostile launcher: from inside it cannot reach a port on 127.0.0.1, read the
// key file, write into the data folder or the build, fill memory through /tmp or see the server's
// environment; a round that lingers is refused and leaves no process behind. The same stand-in out
// of the sandbox shows that each attempt is real.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "PlaybackTestSupport.h"
#include "playback/Playback.h"

namespace {

using namespace playback_test;
using swishmo::server::MakePlayback;
using swishmo::server::Playback;
using swishmo::server::PlaybackConfig;
using swishmo::server::PlaybackResult;
using Status = PlaybackResult::Status;

// What the hostile stand-in adds up for each attempt that worked.
const int kConnected = 1, kReadKey = 2, kWroteData = 4, kWroteBuild = 8, kFilledTmp = 16, kSawEnvironment = 32;

class Hostile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!SandboxAvailable(why)) GTEST_SKIP() << why;
        // The data folder lies in the launcher's own folder, as a server's may in a build folder.
        base_ = scratch_.Path();
        data_ = base_ + "/build/data";
        std::filesystem::create_directories(data_);
        WriteFile(data_ + "/key", "the-ticket-key\n", 0600);
        WriteFile(data_ + "/scores.db", "the tables\n");
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener_, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(listen(listener_, 8), 0);
        ASSERT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        launcher_ = base_ + "/build/swishmo";
        InstallStandIn("hostile-launcher.sh", launcher_,
                       {{"@PORT@", std::to_string(ntohs(addr.sin_port))},
                        {"@KEY_FILE@", data_ + "/key"},
                        {"@DATA_DIR@", data_},
                        {"@LOGIC@", "3"}});
        setenv("SWISHMO_TEST_SECRET", "the server's environment", 1);
        config_.launcher = launcher_;
        config_.limits.wallMilliseconds = 500;
        config_.limits.wallMarginMilliseconds = 500;
    }

    void TearDown() override {
        unsetenv("SWISHMO_TEST_SECRET");
        if (listener_ >= 0) close(listener_);
        KillProcessesNaming(base_);
    }

    std::unique_ptr<Playback> Make() {
        std::string error;
        std::unique_ptr<Playback> p = MakePlayback(config_, error);
        EXPECT_TRUE(p) << error;
        return p;
    }

    // Connections the listener got (each accepted and closed).
    int Connections() {
        int n = 0;
        for (int fd; (fd = accept(listener_, nullptr, nullptr)) >= 0; ++n) close(fd);
        return n;
    }

    std::vector<std::string> DataFolder() {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(data_))
            files.push_back(e.path().filename().string() + ":" + ReadFile(e.path().string()));
        std::sort(files.begin(), files.end());
        return files;
    }

    ScratchFolder scratch_;
    std::string base_, data_, launcher_;
    int listener_ = -1;
    PlaybackConfig config_;
};

TEST_F(Hostile, EveryAttemptFailsInTheSandbox) {
    auto before = DataFolder();
    auto p = Make();
    ASSERT_TRUE(p);
    PlaybackResult r = p->Play("report\n");
    ASSERT_EQ(r.status, Status::Finished) << r.reason;
    EXPECT_EQ(r.score & kConnected, 0) << "connected to the port outside";
    EXPECT_EQ(r.score & kReadKey, 0) << "read the key file";
    EXPECT_EQ(r.score & kWroteData, 0) << "wrote into the data folder";
    EXPECT_EQ(r.score & kWroteBuild, 0) << "wrote beside the launcher";
    EXPECT_EQ(r.score & kFilledTmp, 0) << "filled /tmp past its cap";
    EXPECT_EQ(r.score & kSawEnvironment, 0) << "saw the server's environment";
    EXPECT_EQ(Connections(), 0);
    EXPECT_EQ(DataFolder(), before);
    EXPECT_FALSE(std::filesystem::exists(base_ + "/build/intruder"));
}

TEST_F(Hostile, OutOfTheSandboxTheSameAttemptsWork) {
    config_.sandbox = false;
    auto p = Make();
    ASSERT_TRUE(p);
    PlaybackResult r = p->Play("report\n");
    ASSERT_EQ(r.status, Status::Finished) << r.reason;
    int expected = kConnected | kReadKey | kWroteData | kWroteBuild;
    EXPECT_EQ(r.score & expected, expected) << r.score;
    EXPECT_EQ(r.score & kSawEnvironment, 0) << "the launcher's environment is always made afresh";
    EXPECT_EQ(Connections(), 1);
    EXPECT_TRUE(std::filesystem::exists(data_ + "/intruder"));
}

TEST_F(Hostile, ALingeringRoundIsRefusedAndLeavesNoProcess) {
    auto before = DataFolder();
    {
        auto p = Make();
        ASSERT_TRUE(p);
        for (int round = 0; round < 2; ++round) {
            PlaybackResult r = p->Play("0 start\n");
            EXPECT_EQ(r.status, Status::LimitHit) << r.reason;
            EXPECT_EQ(ProcessesNamingAfter(base_, 5), 0) << "after round " << round;
        }
    }
    EXPECT_EQ(Connections(), 0);
    EXPECT_EQ(DataFolder(), before);
}

}  // namespace
