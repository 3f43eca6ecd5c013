// A window resized while hidden (SDL's dummy video driver, the real window loop and the game) to another
// output scale and back before any frame is drawn. Shown again, the back buffer holds what a frame drawn
// in full holds: no frame builds on the picture the loop resampled twice while no frame was drawn.
// Before the first throw the field stands still, so a frame drawn in full afterwards is the reference.

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AppRuntime.h"
#include "app/Swishmo2.h"
#include "app/WindowProbe.h"
#include "graphics/FrameRecorder.h"

using namespace Host;
using namespace Host::App::detail;

namespace {

// The loop's one window (earlier tests' windows are gone).
SDL_Window* TheWindow() {
    for (Uint32 id = 1; id < 1000; id++)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
}

// The back buffer's pixels, one per form pixel (the window is drawn at scale 1 on the dummy display).
std::vector<uint32_t> ScreenPixels(AppRuntime& runtime) {
    const Graphics::Bitmap& screen = *runtime.GetScreen();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < screen.GetHeight(); y++)
        for (int x = 0; x < screen.GetWidth(); x++) pixels.push_back(screen.GetPixel(x, y));
    return pixels;
}

class HiddenResize : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/swishmo-hidden-resize-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        home_ = folder;
        setenv("SWISHMO_HOME_DIR", home_.c_str(), 1);
    }
    void TearDown() override {
        SetWindowProbe(nullptr);
        Graphics::detail::SetDamageTracking(true);
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    std::string home_;
};

TEST_F(HiddenResize, ToAnotherScaleAndBackTheFirstFrameShownAgainIsTheFullFrame) {
    enum Step { kSettle, kHidden, kShown, kFull, kDone } step = kSettle;
    int framesAt = 0, firstWidth = 0, firstHeight = 0;
    std::vector<uint32_t> tracked, full;
    // Keeps the loop waking while no timer is armed (in the background).
    SDL_TimerID ticker = SDL_AddTimer(10, [](Uint32 interval, void*) -> Uint32 {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_USEREVENT;
        SDL_PushEvent(&e);
        return interval;
    }, nullptr);
    SetWindowProbe([&](AppRuntime& runtime, const VirtualPointer&) {
        SDL_Window* window = TheWindow();
        const int frames = runtime.GetFramesDrawn();
        switch (step) {
            case kSettle:
                if (frames < 5 || !window) return;
                SDL_GetWindowSize(window, &firstWidth, &firstHeight);
                SDL_HideWindow(window);
                SDL_SetWindowSize(window, 2 * firstWidth, 2 * firstHeight);
                step = kHidden;
                break;
            case kHidden:
                // The loop has seen the hide and the new size: back to the first size, then shown.
                if (runtime.IsForeground()) return;
                SDL_SetWindowSize(window, firstWidth, firstHeight);
                SDL_ShowWindow(window);
                framesAt = frames;
                step = kShown;
                break;
            case kShown:
                if (frames < framesAt + 2) return;
                tracked = ScreenPixels(runtime);
                Graphics::detail::SetDamageTracking(false);
                framesAt = frames;
                step = kFull;
                break;
            case kFull:
                if (frames < framesAt + 2) return;
                full = ScreenPixels(runtime);
                runtime.RequestTerminate(E_SUCCESS);
                step = kDone;
                break;
            case kDone:
                break;
        }
    });
    LaunchOptions options;
    options.title = "Swishmo test";
    ASSERT_EQ(RunWindow(Swishmo2::CreateInstance, options), E_SUCCESS);
    SDL_RemoveTimer(ticker);
    ASSERT_EQ(step, kDone);
    ASSERT_FALSE(tracked.empty());
    ASSERT_EQ(tracked.size(), full.size());
    size_t differing = 0;
    for (size_t i = 0; i < tracked.size(); i++) differing += tracked[i] != full[i];
    EXPECT_EQ(differing, 0u);
}

}  // namespace
