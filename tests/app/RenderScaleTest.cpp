// The launcher's --render-scale: screenshots at 800N x 480N whose text and edges are drawn at that
// resolution (sharper than the scale-1 frame scaled up), and a game that plays exactly the same at
// every scale: the recorded replay's outcome and the hit boxes of the buttons and the ball.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Host/Graphics.h"
#include "app/LauncherSupport.h"
#include "Host/Media.h"

using namespace Host;

namespace {

using launcher_test::Env;
using launcher_test::ReadFile;

// The start of every script here: a fresh round, so that with --seed 7 the ball waits at (530, 380).
const char kFreshRound[] = "200 press 50 25\n250 release 50 25\n300 press 90 450\n350 release 90 450\n";

class RenderScaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        launcher = Env("SWISHMO_BUILD_DIR") + "/swishmo";
        home = Env("SWISHMO_HOME_DIR");
        ASSERT_FALSE(home.empty());
        mkdir(home.c_str(), 0700);
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '-';
        runDir = home + "/render-scale-" + name;
        Shell("rm -rf '" + runDir + "'");
        ASSERT_EQ(mkdir(runDir.c_str(), 0700), 0);
    }

    // Runs a command line; its exit status, with stdout and stderr in output.
    int Shell(const std::string& command, std::string* output = nullptr) {
        FILE* pipe = popen((command + " 2>&1").c_str(), "r");
        if (!pipe) return -1;
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
        int raw = pclose(pipe);
        if (output) *output = text;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // swishmo with a fresh data folder, run in the run folder; the game's final state when it ends.
    std::string Play(const std::string& args, int scale) {
        Shell("rm -rf '" + runDir + "/home' '" + runDir + "/state.txt'");
        std::string output;
        int status = Shell("cd '" + runDir + "' && SWISHMO_DUMP_STATE='" + runDir + "/state.txt' '" + launcher +
                               "' --home '" + runDir + "/home' --render-scale " + std::to_string(scale) + " " + args,
                           &output);
        EXPECT_EQ(status, 0) << args << "\n" << output;
        return ReadFile(runDir + "/state.txt");
    }

    std::string PlayScript(const std::string& script, int scale) {
        std::ofstream(runDir + "/probe.script") << script;
        return Play("--seed 7 --script probe.script", scale);
    }

    // A PNG written into the run folder, decoded (outside "/Res/", so at its own pixel size).
    std::unique_ptr<Graphics::Bitmap> Decode(const std::string& name) {
        Media::Image image;
        image.Construct();
        std::string path = "/Home/" + runDir.substr(home.size() + 1) + "/" + name;
        return std::unique_ptr<Graphics::Bitmap>(
            image.DecodeN(String(path.c_str()), Graphics::BITMAP_PIXEL_FORMAT_ARGB8888));
    }

    std::string launcher, home, runDir;
};

TEST_F(RenderScaleTest, IsInTheHelpAndRefusesScalesOutsideOneToFour) {
    std::string help;
    ASSERT_EQ(Shell("'" + launcher + "' --help", &help), 0);
    EXPECT_NE(help.find("--render-scale N"), std::string::npos) << help;
    for (const char* bad : {"0", "5", "2.5", "two", ""}) {
        std::string output;
        int status = Shell("'" + launcher + "' --headless --render-scale '" + bad + "'", &output);
        EXPECT_EQ(status, 2) << bad;
        EXPECT_NE(output.find("--render-scale"), std::string::npos) << output;
    }
}

TEST_F(RenderScaleTest, ReplayEndsTheSameAtEveryScale) {
    const std::string source = Env("SWISHMO_SOURCE_DIR") + "/tests/app/replay/";
    const std::string expected = ReadFile(source + "round.expected");
    ASSERT_FALSE(expected.empty());
    for (int scale : {1, 2, 3}) {
        EXPECT_EQ(Play("--seed 7 --script '" + source + "round.script'", scale), expected) << "scale " << scale;
    }
}

// Probes on both sides of the edges of the settings button (x 32..76, y 6..50, edges included) and of
// the waiting ball (x 514..546, y 364..396 around (530, 380)): each ends the same at every scale as at scale 1, and each pair of
// neighbours across an edge ends differently at scale 1, so the probes straddle the real hit boxes.
TEST_F(RenderScaleTest, HitBoxesAreTheSameAtEveryScale) {
    struct Probe {
        int x, y;
    };
    const std::vector<std::pair<Probe, Probe>> acrossEdges = {
        {{76, 50}, {77, 50}},      // settings: bottom-right corner, right of it
        {{32, 6}, {31, 6}},        // settings: top-left corner, left of it
        {{514, 364}, {513, 380}},  // ball: top-left corner, left of its edge
        {{546, 396}, {547, 380}},  // ball: bottom-right corner, right of its edge
    };
    auto script = [](const Probe& p) {
        std::string at = std::to_string(p.x) + " " + std::to_string(p.y);
        return std::string(kFreshRound) + "500 press " + at + "\n568 release " + at + "\n3000 quit\n";
    };
    for (const auto& pair : acrossEdges) {
        const std::string inside = PlayScript(script(pair.first), 1);
        const std::string outside = PlayScript(script(pair.second), 1);
        ASSERT_NE(inside, outside) << "probes at (" << pair.first.x << ", " << pair.first.y << ") and ("
                                   << pair.second.x << ", " << pair.second.y << ") end alike";
        for (int scale : {2, 3}) {
            EXPECT_EQ(PlayScript(script(pair.first), scale), inside) << pair.first.x << "," << pair.first.y << " x" << scale;
            EXPECT_EQ(PlayScript(script(pair.second), scale), outside)
                << pair.second.x << "," << pair.second.y << " x" << scale;
        }
    }
}

// Luminance of a pixel.
double Luma(uint32_t p) { return 0.299 * ((p >> 16) & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF); }

// A region's luminance in a grid.
struct Gray {
    int width = 0, height = 0;
    std::vector<double> v;
    double At(int x, int y) const { return v[static_cast<size_t>(y) * width + x]; }
};

Gray Region(const Graphics::Bitmap& picture, int x0, int y0, int width, int height) {
    Gray g;
    g.width = width;
    g.height = height;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) g.v.push_back(Luma(picture.GetPixel(x0 + x, y0 + y)));
    return g;
}

// The region scaled up twice with bilinear filtering: what a window did with a 1x frame before.
Gray Upscale2(const Gray& small) {
    Gray g;
    g.width = small.width * 2;
    g.height = small.height * 2;
    for (int y = 0; y < g.height; y++) {
        for (int x = 0; x < g.width; x++) {
            double sx = std::max(0.0, (x + 0.5) / 2 - 0.5), sy = std::max(0.0, (y + 0.5) / 2 - 0.5);
            int x0 = std::min(static_cast<int>(sx), small.width - 1), y0 = std::min(static_cast<int>(sy), small.height - 1);
            int x1 = std::min(x0 + 1, small.width - 1), y1 = std::min(y0 + 1, small.height - 1);
            double fx = sx - x0, fy = sy - y0;
            double top = small.At(x0, y0) * (1 - fx) + small.At(x1, y0) * fx;
            double bottom = small.At(x0, y1) * (1 - fx) + small.At(x1, y1) * fx;
            g.v.push_back(top * (1 - fy) + bottom * fy);
        }
    }
    return g;
}

// Edge energy: the mean squared luminance step between neighbouring pixels. A step of contrast C spread
// over w pixels adds C^2 / w, so the same edges drawn crisper score higher; a blurred edge scores lower.
double EdgeEnergy(const Gray& g) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y + 1 < g.height; y++) {
        for (int x = 0; x + 1 < g.width; x++) {
            double dx = g.At(x + 1, y) - g.At(x, y), dy = g.At(x, y + 1) - g.At(x, y);
            sum += dx * dx + dy * dy;
            n++;
        }
    }
    return n ? sum / n : 0;
}

// The playing screen at scale 2 against the scale-1 one scaled up, over the clock's digits and over the
// rim and net: at least 1.5 times the edge energy (2.7 and 4.7 measured; a frame drawn at 800x480 and
// scaled up, as before, is at 1).
TEST_F(RenderScaleTest, ScaleTwoScreenshotIsSharperThanScaleOneScaledUp) {
    Play("--frames 3 --screenshot x1.png", 1);
    Play("--frames 3 --screenshot x2.png", 2);
    auto x1 = Decode("x1.png");
    auto x2 = Decode("x2.png");
    ASSERT_TRUE(x1 && x2);
    EXPECT_EQ(x1->GetWidth(), 800);
    EXPECT_EQ(x1->GetHeight(), 480);
    ASSERT_EQ(x2->GetWidth(), 1600);
    ASSERT_EQ(x2->GetHeight(), 960);
    struct Area {
        const char* what;
        int x, y, width, height;
    };
    for (const Area& a : {Area{"clock digits", 510, 16, 116, 32}, Area{"rim and net", 88, 176, 56, 56}}) {
        double native = EdgeEnergy(Region(*x2, a.x * 2, a.y * 2, a.width * 2, a.height * 2));
        double scaledUp = EdgeEnergy(Upscale2(Region(*x1, a.x, a.y, a.width, a.height)));
        EXPECT_GT(native, 1.5 * scaledUp) << a.what << ": " << native << " against " << scaledUp;
        std::printf("%s: edge energy %.0f at scale 2, %.0f scaled up from scale 1\n", a.what, native, scaledUp);
        // The same picture, not another one: the 2x frame shrunk back matches the 1x frame closely.
        double diff = 0;
        for (int y = 0; y < a.height; y++) {
            for (int x = 0; x < a.width; x++) {
                double mean = 0;
                for (int k = 0; k < 4; k++) mean += Luma(x2->GetPixel((a.x + x) * 2 + k % 2, (a.y + y) * 2 + k / 2));
                diff += std::fabs(mean / 4 - Luma(x1->GetPixel(a.x + x, a.y + y)));
            }
        }
        EXPECT_LT(diff / (a.width * a.height), 12.0) << a.what;
    }
}

}  // namespace
