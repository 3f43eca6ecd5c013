// The real swishmo launcher, run as a child process: its refusals (unknown option, bad number,
// missing folders or library, a malformed script line), a scripted headless round checked by the
// pixels of its screenshots and by the database file, and a recorded replay against its expected outcome.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Host/Graphics.h"
#include "app/LauncherSupport.h"
#include "Host/Media.h"

using namespace Host;

namespace {

using launcher_test::Env;
using launcher_test::ReadFile;
using launcher_test::RunCommand;
using launcher_test::RunResult;
using launcher_test::WriteFile;

// Each test works in a folder of its own under the tests' home, named after the test and emptied
// beforehand. The launcher runs from inside it, so relative script and screenshot names land
// there, while the game's data goes into its home subfolder. Results come back as exit status,
// joined output and files read once the process has ended.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        launcher = Env("SWISHMO_BUILD_DIR") + "/swishmo";
        home = Env("SWISHMO_HOME_DIR");
        ASSERT_FALSE(home.empty());
        // The result is ignored because the folder may already exist from an earlier test; a real
        // failure shows when runDir is made inside it.
        mkdir(home.c_str(), 0700);
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name must be a single path component: mkdir makes one level only, so a slash left in
        // would ask for a parent that does not exist.
        for (char& c : name) {
            if (c == '/') c = '-';  // parameterised tests are named "Name/3"
        }
        runDir = home + "/launcher-" + name;
        // Must come before mkdir, which fails on an existing folder. It also drops a best score
        // stored by an earlier run.
        RunCommand("rm -rf '" + runDir + "'");
        ASSERT_EQ(mkdir(runDir.c_str(), 0700), 0);
    }
    // The launcher with its own data folder, started in the run folder.
    RunResult Launch(const std::string& args, const std::string& env = "") {
        // env stands directly before the launcher as a shell assignment, so it reaches that
        // process alone. args is left unquoted for the shell to split, so callers quote paths
        // themselves.
        return RunCommand("cd '" + runDir + "' && " + env + " '" + launcher + "' --home '" + runDir + "/home' " + args);
    }
    std::string launcher, home, runDir;
};

struct Refusal {
    const char* args;
    const char* messagePart;
};

class LauncherRefusalTest : public LauncherTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(LauncherRefusalTest, RefusesWithAMessageAndANonZeroStatus) {
    RunResult r = Launch(GetParam().args);
    // A crash would give a non-zero status too; the message is what identifies the intended
    // refusal.
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find(GetParam().messagePart), std::string::npos) << r.output;
}

// Scale 0 and seed -3 are numbers, yet are refused just like the word ten.
INSTANTIATE_TEST_SUITE_P(
    BadCommandLines, LauncherRefusalTest,
    ::testing::Values(Refusal{"--bogus", "unknown option '--bogus'"}, Refusal{"--frames ten", "--frames: 'ten'"},
                      Refusal{"--frames", "--frames needs a number"}, Refusal{"--scale 0", "--scale: '0'"},
                      Refusal{"--seed -3", "--seed: '-3'"}, Refusal{"--silent=yes", "unknown option"},
                      Refusal{"--res /nonexistent/res --headless", "no resource folder"},
                      Refusal{"--library /nonexistent/libSwishmo.so --headless", "cannot load the game library"},
                      Refusal{"--script /nonexistent/script.txt", "cannot read the script"}));

TEST_F(LauncherTest, HelpAndVersion) {
    RunResult help = Launch("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--res DIR", "--home DIR", "--silent", "--scale N", "--fullscreen", "--headless",
                               "--frames N", "--script FILE", "--screenshot FILE", "--seed N", "--library PATH"}) {
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    }
    RunResult version = Launch("--version");
    EXPECT_EQ(version.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(version.output.rfind("swishmo ", 0), 0u) << version.output;
}

TEST_F(LauncherTest, MalformedScriptLineIsNamedByNumber) {
    // Only the third line is bad, its x being a word. The comment line counts too, so the number
    // reported is 3, not 2.
    WriteFile(runDir + "/bad.script", "# fine\n100 press 10 10\n200 press ten 10\n");
    RunResult r = Launch("--script bad.script");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("bad.script:3:"), std::string::npos) << r.output;
}

TEST_F(LauncherTest, HeadlessFramesRunWritesTheLastFrame) {
    RunResult r = Launch("--headless --frames 5 --screenshot shot.png");
    ASSERT_EQ(r.status, 0) << r.output;
    Media::Image image;
    image.Construct();
    // The decoder is given a "/Home/" path, so the real prefix and its slash are cut: home
    // "/tmp/h" and runDir "/tmp/h/launcher-A" leave "launcher-A".
    std::string dirName = runDir.substr(home.size() + 1);
    Graphics::Bitmap* shot = image.DecodeN(String(("/Home/" + dirName + "/shot.png").c_str()),
                                           Graphics::BITMAP_PIXEL_FORMAT_ARGB8888);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->GetWidth(), 800);
    EXPECT_EQ(shot->GetHeight(), 480);
    delete shot;
}

// A green of the play-again button: green well above red and blue.
bool IsButtonGreen(uint32_t argb) {
    int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    // The margin of 40 rules out greys and white: (60, 160, 70) passes, while (255, 255, 255)
    // fails because 255 is not above 295.
    return g > r + 40 && g > b + 40;
}

TEST_F(LauncherTest, ScriptedRoundScoresEndsAndStoresTheBestScore) {
    std::string script = Env("SWISHMO_SOURCE_DIR") + "/tests/app/replay/round.script";
    RunResult r = Launch("--seed 7 --script '" + script + "' --screenshot last.png",
                         "SWISHMO_DUMP_STATE='" + runDir + "/state.txt'");
    ASSERT_EQ(r.status, 0) << r.output;

    Media::Image image;
    image.Construct();
    std::string dirName = runDir.substr(home.size() + 1);
    auto decode = [&](const char* name) {
        return image.DecodeN(String(("/Home/" + dirName + "/" + name).c_str()), Graphics::BITMAP_PIXEL_FORMAT_ARGB8888);
    };
    Graphics::Bitmap* inFlight = decode("in-flight.png");
    Graphics::Bitmap* results = decode("results.png");
    ASSERT_NE(inFlight, nullptr);
    ASSERT_NE(results, nullptr);
    // The play-again button stands on the results screen only (its centre, 540, 342).
    EXPECT_TRUE(IsButtonGreen(results->GetPixel(540, 342))) << std::hex << results->GetPixel(540, 342);
    // The same pixel during the throw must not be green, or the check above could be passing on
    // the background.
    EXPECT_FALSE(IsButtonGreen(inFlight->GetPixel(540, 342))) << std::hex << inFlight->GetPixel(540, 342);
    delete inFlight;
    delete results;

    std::string state = ReadFile(runDir + "/state.txt");
    // The newline in the search text keeps a score of 500 from matching.
    EXPECT_NE(state.find("score 50\n"), std::string::npos) << state;
    EXPECT_NE(state.find("state 2\n"), std::string::npos) << state;  // time up

    // Needs the sqlite3 command-line tool. The data folder started empty, so this round's 50 is
    // the first best score stored.
    RunResult best = RunCommand("sqlite3 '" + runDir + "/home/Swishmo.Db' 'SELECT value FROM Score WHERE type = 1'");
    ASSERT_EQ(best.status, 0) << best.output;
    EXPECT_EQ(best.output, "50\n");
}

TEST_F(LauncherTest, RecordedReplayMatchesItsExpectedOutcome) {
    std::string source = Env("SWISHMO_SOURCE_DIR") + "/tests/app/replay/";
    RunResult r = Launch("--seed 7 --script '" + source + "round.script'",
                         "SWISHMO_DUMP_STATE='" + runDir + "/state.txt'");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadFile(runDir + "/state.txt"), ReadFile(source + "round.expected"));
    // And again: the same script and seed give the same outcome.
    RunCommand("rm -rf '" + runDir + "/home'");
    // The data folder was removed because the first run left its best score there; a separate
    // state file keeps the first outcome from passing for the second.
    r = Launch("--seed 7 --script '" + source + "round.script'", "SWISHMO_DUMP_STATE='" + runDir + "/again.txt'");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadFile(runDir + "/again.txt"), ReadFile(source + "round.expected"));
}

}  // namespace
