// The window icon hook on SDL's dummy video driver: a good PNG is taken without a word; a missing
// file, a file that is no picture, an empty path and no window leave the window as it is, the first
// two with one line on stderr naming the file. (That a real window shows the icon is checked under
// Xvfb by run-unpacked.sh.)

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/WindowIcon.h"

using Host::App::detail::SetWindowIcon;

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

class WindowIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("icon test", 0, 0, 80, 48, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        notAPicture = Env("SWISHMO_BUILD_DIR") + "/tests/window-icon-not-a-picture.png";
        std::ofstream(notAPicture) << "this is text, not a PNG\n";
    }
    void TearDown() override {
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        std::remove(notAPicture.c_str());
    }
    // What SetWindowIcon says on stderr.
    std::string Said(SDL_Window* w, const std::string& path) {
        ::testing::internal::CaptureStderr();
        SetWindowIcon(w, path);
        return ::testing::internal::GetCapturedStderr();
    }
    SDL_Window* window = nullptr;
    std::string notAPicture;
};

TEST_F(WindowIconTest, TakesTheBuildsIconQuietly) {
    const std::string icon = Env("SWISHMO_BUILD_DIR") + "/icons/hicolor/64x64/apps/swishmo.png";
    EXPECT_EQ(Said(window, icon), "");
}

TEST_F(WindowIconTest, BadFilesAreNamedAndLeaveTheWindowAlone) {
    for (const std::string& path : {std::string("/nonexistent/swishmo.png"), notAPicture}) {
        std::string said = Said(window, path);
        EXPECT_NE(said.find("no window icon"), std::string::npos) << said;
        EXPECT_NE(said.find(path), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    }
    // The window still works.
    SDL_SetWindowTitle(window, "still here");
    EXPECT_STREQ(SDL_GetWindowTitle(window), "still here");
}

TEST_F(WindowIconTest, NothingToDoSaysNothing) {
    EXPECT_EQ(Said(window, ""), "");
    EXPECT_EQ(Said(nullptr, Env("SWISHMO_BUILD_DIR") + "/icons/hicolor/64x64/apps/swishmo.png"), "");
}

}  // namespace
