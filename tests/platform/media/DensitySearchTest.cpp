// The search over a picture's density variants that both backends' Image decoding stands on: densest
// first, only real readable files reach the backend's decoder, the first file it takes ends the search,
// and a failed search reports why the 1x picture could not be had.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "media/PictureDecoder.h"
#include "platform/media/SoundClipFiles.h"

using namespace Host;
using namespace Host::Media;

namespace {

struct Asked {
    int density;
    std::string realPath;
};

TEST(DensitySearch, AsksDensestFirstAndReportsTheOneXReason) {
    // Files: which densities have "pic.png"; dir2: the 2x name is a folder instead of a file.
    // Accepted: the densities the decoder takes; it refuses the others with E_INVALID_FORMAT.
    struct Case {
        const char* what;
        std::vector<int> files;
        bool dir2;
        std::vector<int> accepted;
        int start;
        std::vector<int> asked;
        result expected;
    } cases[] = {
        {"the fitting density is taken at once", {1, 2, 3}, false, {1, 2, 3}, 3, {3}, E_SUCCESS},
        {"a missing 3x never reaches the decoder", {1, 2}, false, {1, 2}, 3, {2}, E_SUCCESS},
        {"a refused 2x falls back to 1x", {1, 2}, false, {1}, 2, {2, 1}, E_SUCCESS},
        {"at density 1 nothing denser is tried", {1, 2, 3}, false, {1, 2, 3}, 1, {1}, E_SUCCESS},
        {"1x missing, 2x taken", {2}, false, {2}, 2, {2}, E_SUCCESS},
        {"1x missing, 2x refused: not found", {2}, false, {}, 2, {2}, E_FILE_NOT_FOUND},
        {"all refused: the decoder's reason for 1x", {1, 2}, false, {}, 2, {2, 1}, E_INVALID_FORMAT},
        {"a folder in a file's place is not a file", {1}, true, {1}, 2, {1}, E_SUCCESS},
        {"nothing there", {}, false, {1, 2, 3}, 3, {}, E_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        soundtest::TempResourceFolder res;
        ASSERT_TRUE(res.Ok());
        for (int d : c.files) {
            std::string dir = d == 1 ? res.File("") : res.File(std::to_string(d) + "x/");
            mkdir(dir.c_str(), 0700);
            std::ofstream(dir + "pic.png") << "picture " << d;
        }
        if (c.dir2) {
            mkdir(res.File("2x").c_str(), 0700);
            mkdir(res.File("2x/pic.png").c_str(), 0700);
        }
        std::vector<Asked> asked;
        result r = detail::DecodeFittingDensity("/Res/pic.png", c.start, [&](const std::string& real, int d, result& why) {
            asked.push_back({d, real});
            for (int a : c.accepted)
                if (a == d) return true;
            why = E_INVALID_FORMAT;
            return false;
        });
        EXPECT_EQ(r, c.expected) << c.what;
        ASSERT_EQ(asked.size(), c.asked.size()) << c.what;
        for (size_t i = 0; i < asked.size(); i++) {
            EXPECT_EQ(asked[i].density, c.asked[i]) << c.what;
            std::string expectedPath =
                c.asked[i] == 1 ? res.File("pic.png") : res.File(std::to_string(c.asked[i]) + "x/pic.png");
            EXPECT_EQ(asked[i].realPath, expectedPath) << c.what;
        }
    }
}

TEST(DensitySearch, PathsOutsideTheFoldersNeverReachTheDecoder) {
    bool asked = false;
    auto decoder = [&](const std::string&, int, result&) { return asked = true; };
    EXPECT_EQ(detail::DecodeFittingDensity("/etc/passwd", 3, decoder), E_ILLEGAL_ACCESS);
    EXPECT_EQ(detail::DecodeFittingDensity("/Res/../Res/pic.png", 3, decoder), E_ILLEGAL_ACCESS);
    EXPECT_FALSE(asked);
}

}  // namespace
