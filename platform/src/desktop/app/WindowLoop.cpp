// The windowed event loop on SDL2: one thread waits for SDL events or the next timer, fires due
// timers, draws requested frames and presents the 800x480 screen letterboxed in a resizable window.
// Also maps mouse, touch and keys onto the form's events and focus onto the lifecycle; gamepads and the
// keyboard's pointer keys drive a virtual pointer, and the overlay draws its ring and the pause screen.

#include <SDL.h>

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

#include "app/AppRuntime.h"
#include "app/Overlay.h"
#include "app/PointerInput.h"
#include "app/WindowProbe.h"
#include "graphics/GraphicsInternal.h"
#include "media/AudioOutput.h"

namespace Host {
namespace App {
namespace detail {

namespace {

const int kLogicalWidth = 800;
const int kLogicalHeight = 480;

long long NowTicks() {
    long long ticks = 0;
    System::SystemTime::GetTicks(ticks);
    return ticks;
}

Ui::KeyCode MapKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_UP:
        case SDLK_PAGEUP:
        case SDLK_PLUS:
        case SDLK_EQUALS:  // the "+" key without shift
        case SDLK_KP_PLUS:
        case SDLK_VOLUMEUP:
            return Ui::KEY_SIDE_UP;
        case SDLK_DOWN:
        case SDLK_PAGEDOWN:
        case SDLK_MINUS:
        case SDLK_KP_MINUS:
        case SDLK_VOLUMEDOWN:
            return Ui::KEY_SIDE_DOWN;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Ui::KEY_OK;
        case SDLK_LEFT: return Ui::KEY_LEFT;
        case SDLK_RIGHT: return Ui::KEY_RIGHT;
        case SDLK_BACKSPACE:
        case SDLK_DELETE:
            return Ui::KEY_CLEAR;
        default: return Ui::KEY_OTHER;
    }
}

// Appends one line per drawn frame (microseconds from the loop's start) to $SWISHMO_FRAME_LOG.
class FrameLog {
public:
    FrameLog() {
        const char* path = std::getenv("SWISHMO_FRAME_LOG");
        if (!path || !*path) return;
        file_ = std::string(path) == "-" ? stderr : std::fopen(path, "w");
        if (!file_) std::fprintf(stderr, "swishmo: cannot write frame log %s\n", path);
        start_ = SDL_GetPerformanceCounter();
    }
    ~FrameLog() {
        if (file_ && file_ != stderr) std::fclose(file_);
    }
    bool IsOn() const { return file_ != nullptr; }
    void Frame() {
        if (!file_) return;
        double us = double(SDL_GetPerformanceCounter() - start_) * 1e6 / double(SDL_GetPerformanceFrequency());
        std::fprintf(file_, "%.0f\n", us);
        std::fflush(file_);
    }

private:
    FILE* file_ = nullptr;
    Uint64 start_ = 0;
};

class Window : public Presenter {
public:
    ~Window() override {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
    }

    bool Open(const LaunchOptions& options) {
        int scale = std::max(1, std::min(options.scale, 8));
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   kLogicalWidth * scale, kLogicalHeight * scale, flags);
        if (!window_) {
            std::fprintf(stderr, "swishmo: cannot open a window: %s\n", SDL_GetError());
            return false;
        }
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer_) {
            // No accelerated renderer with vsync here: SDL's software renderer always works.
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!renderer_) {
            std::fprintf(stderr, "swishmo: cannot create a renderer: %s\n", SDL_GetError());
            return false;
        }
        SDL_RenderSetLogicalSize(renderer_, kLogicalWidth, kLogicalHeight);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kLogicalWidth,
                                     kLogicalHeight);
        if (!texture_) {
            std::fprintf(stderr, "swishmo: cannot create the screen texture: %s\n", SDL_GetError());
            return false;
        }
        fullscreen_ = options.fullscreen;
        return true;
    }

    void Present(const Graphics::Bitmap& screen) override {
        cairo_surface_t* surface = Graphics::detail::SurfaceOf(screen);
        if (!surface) return;
        cairo_surface_flush(surface);
        surface = overlay_.Compose(surface);  // the pointer's ring or the pause screen, on a copy
        const unsigned char* pixels = cairo_image_surface_get_data(surface);
        if (!pixels) return;
        // cairo's ARGB32 is a native-endian 32-bit word per pixel, SDL's ARGB8888 too; the frame is opaque.
        SDL_UpdateTexture(texture_, nullptr, pixels, cairo_image_surface_get_stride(surface));
        hasFrame_ = true;
        Redisplay();
    }

    // Shows the last uploaded frame again (after an expose or a resize).
    void Redisplay() {
        if (!hasFrame_) return;
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    Overlay& GetOverlay() { return overlay_; }
    SDL_Window* GetSdlWindow() const { return window_; }

    void ToggleFullscreen() {
        fullscreen_ = !fullscreen_;
        SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool fullscreen_ = false;
    bool hasFrame_ = false;
    Overlay overlay_;
};

int Clamp(int v, int low, int high) { return std::max(low, std::min(v, high)); }

// Routes one SDL event to the runtime and the window.
class EventRouter {
public:
    EventRouter(AppRuntime& runtime, Window& window)
        : runtime_(runtime),
          window_(window),
          pointerHost_(runtime, window.GetSdlWindow()),
          pointer_(pointerHost_, &window.GetOverlay()) {}

    void Handle(const SDL_Event& e) {
        bool wasShown = IsShown();
        if (!pointer_.Handle(e, NowTicks())) Route(e);
        // Shown again (restored) while still in the background: the pause screen is drawn anew.
        ShowPauseScreen(!runtime_.IsForeground(), IsShown() && !wasShown);
    }

    /// After each batch of events: the pointer moves for the time passed.
    void Update() { pointer_.Update(NowTicks()); }
    int LimitWait(int timeout) const { return pointer_.LimitWait(timeout); }
    bool WaitEvent(SDL_Event& e, int timeout) const { return pointer_.WaitEvent(e, timeout); }
    const VirtualPointer& Pointer() const { return pointer_.Pointer(); }

private:
    void Route(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT: runtime_.RequestTerminate(E_SUCCESS); break;
            case SDL_WINDOWEVENT: HandleWindow(e.window); break;
            case SDL_APP_WILLENTERBACKGROUND: SetHidden(true); break;
            case SDL_APP_DIDENTERFOREGROUND: SetHidden(false); break;
            case SDL_MOUSEBUTTONDOWN:
                // Touches that SDL also reports as mouse events arrive once, as touches.
                if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
                    runtime_.TouchPress(LogicalX(e.button.x), LogicalY(e.button.y));
                }
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK) && !fingerDown_) {
                    runtime_.TouchMove(LogicalX(e.motion.x), LogicalY(e.motion.y));
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && !fingerDown_) {
                    runtime_.TouchRelease(LogicalX(e.button.x), LogicalY(e.button.y));
                }
                break;
            case SDL_FINGERDOWN:
                if (!runtime_.IsTouchDown()) {
                    fingerDown_ = true;
                    finger_ = e.tfinger.fingerId;
                    runtime_.TouchPress(FingerX(e.tfinger.x), FingerY(e.tfinger.y));
                }
                break;
            case SDL_FINGERMOTION:
                if (fingerDown_ && e.tfinger.fingerId == finger_) {
                    runtime_.TouchMove(FingerX(e.tfinger.x), FingerY(e.tfinger.y));
                }
                break;
            case SDL_FINGERUP:
                if (fingerDown_ && e.tfinger.fingerId == finger_) {
                    fingerDown_ = false;
                    runtime_.TouchRelease(FingerX(e.tfinger.x), FingerY(e.tfinger.y));
                }
                break;
            case SDL_KEYDOWN: HandleKey(e.key, true); break;
            case SDL_KEYUP: HandleKey(e.key, false); break;
            default: break;
        }
    }

    bool IsShown() const { return !minimized_ && !hidden_; }

    // Puts the pause screen up or takes it down when the state changes, or draws it again (redraw).
    // Nothing is presented to a minimised or hidden window: with vsync some drivers would block there.
    void ShowPauseScreen(bool paused, bool redraw) {
        Graphics::Bitmap* screen = runtime_.GetScreen();
        cairo_surface_t* frame = screen ? Graphics::detail::SurfaceOf(*screen) : nullptr;
        bool changed = window_.GetOverlay().SetPaused(paused, frame);
        if ((changed || redraw) && screen && IsShown()) window_.Present(*screen);
    }

    // The renderer's logical size makes SDL report mouse positions in the 800x480 space already,
    // and finger positions as fractions of it; outside the letterboxed picture they are clamped.
    static int LogicalX(int x) { return Clamp(x, 0, kLogicalWidth - 1); }
    static int LogicalY(int y) { return Clamp(y, 0, kLogicalHeight - 1); }
    static int FingerX(float fx) { return Clamp(static_cast<int>(fx * kLogicalWidth), 0, kLogicalWidth - 1); }
    static int FingerY(float fy) { return Clamp(static_cast<int>(fy * kLogicalHeight), 0, kLogicalHeight - 1); }

    void HandleWindow(const SDL_WindowEvent& w) {
        switch (w.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST: focused_ = false; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: focused_ = true; break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN: minimized_ = true; break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_SHOWN: minimized_ = false; break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                if (runtime_.IsForeground()) {
                    window_.Redisplay();
                } else {
                    ShowPauseScreen(true, true);
                }
                return;
            case SDL_WINDOWEVENT_CLOSE: runtime_.RequestTerminate(E_SUCCESS); return;
            default: return;
        }
        runtime_.SetForeground(focused_ && !minimized_ && !hidden_);
    }

    void SetHidden(bool hidden) {
        hidden_ = hidden;
        runtime_.SetForeground(focused_ && !minimized_ && !hidden_);
    }

    void HandleKey(const SDL_KeyboardEvent& k, bool pressed) {
        if (k.repeat) return;
        SDL_Keycode key = k.keysym.sym;
        bool withModifier = (k.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0;
        // Keys of the desktop platform itself; the program never sees them.
        if (key == SDLK_ESCAPE) {
            if (pressed) runtime_.RequestTerminate(E_SUCCESS);
            return;
        }
        if (key == SDLK_F11) {
            if (pressed) window_.ToggleFullscreen();
            return;
        }
        if (key == SDLK_m && !withModifier) {
            if (pressed) Media::detail::SetOutputMuted(!Media::detail::IsOutputMuted());
            return;
        }
        runtime_.Key(MapKey(key), pressed);
    }

    AppRuntime& runtime_;
    Window& window_;
    bool focused_ = true;
    bool minimized_ = false;
    bool hidden_ = false;
    bool fingerDown_ = false;
    SDL_FingerID finger_ = 0;
    RuntimePointerHost pointerHost_;
    PointerInput pointer_;
};

// Milliseconds the loop may sleep in the event wait: until the next timer, or for ever (-1).
int WaitTimeout(const AppRuntime& runtime) {
    long long due = 0;
    if (!runtime.NextTimerDue(due)) return -1;
    long long left = due - NowTicks();
    return static_cast<int>(std::max(0LL, std::min(left, static_cast<long long>(INT_MAX))));
}

}  // namespace

// True when SDL fell back to a driver that shows nothing (no display to open a window on) without
// being asked for it: the game would then run invisibly.
bool OnlyAnInvisibleDisplay() {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked && *asked) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

result RunWindow(ApplicationInstanceFactory factory, const LaunchOptions& options) {
    // Gamepad presses must arrive while the window is in the background: they ask for the focus back.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "swishmo: cannot start the video system: %s\n", SDL_GetError());
        return E_SYSTEM;
    }
    if (OnlyAnInvisibleDisplay()) {
        std::fprintf(stderr, "swishmo: no display to open a window on (is DISPLAY or WAYLAND_DISPLAY set?); "
                             "--headless runs without one\n");
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return E_SYSTEM;
    }
    bool gamepads = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!gamepads) std::fprintf(stderr, "swishmo: no gamepads: %s\n", SDL_GetError());
    result code = E_SYSTEM;
    {
        Window window;
        if (window.Open(options)) {
            FrameLog frameLog;
            AppRuntime runtime(&window);
            if (frameLog.IsOn()) runtime.SetFrameObserver([&frameLog] { frameLog.Frame(); });
            code = runtime.Start(factory);
            if (!IsFailed(code)) {
                if (options.hasSeed) std::srand(options.seed);
                EventRouter router(runtime, window);
                while (!runtime.TerminateRequested()) {
                    SDL_Event e;
                    int timeout = router.LimitWait(WaitTimeout(runtime));
                    bool got = router.WaitEvent(e, timeout);
                    if (got) {
                        router.Handle(e);
                        while (!runtime.TerminateRequested() && SDL_PollEvent(&e)) router.Handle(e);
                    }
                    router.Update();
                    while (!runtime.TerminateRequested() && runtime.FireDueTimer(NowTicks())) runtime.ServeRedraw();
                    runtime.ServeRedraw();
                    RunWindowProbe(runtime, router.Pointer());
                }
                code = runtime.Finish();
            }
        }
    }
    if (gamepads) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return code;
}

}  // namespace detail
}  // namespace App
}  // namespace Host
