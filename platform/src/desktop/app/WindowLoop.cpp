// The windowed event loop on SDL2: one thread waits for SDL events or the next timer, fires due
// timers, draws requested frames and presents the 800x480 screen letterboxed in a resizable window.
// Also maps mouse, touch and keys onto the form's events and focus onto the lifecycle; gamepads and the
// keyboard's pointer keys drive a virtual pointer, and the overlay draws its ring and the pause screen.
// The form is drawn at the output scale (the letterboxed picture's device pixels over 800x480, from
// the high-DPI drawable), so the frame goes to the screen pixel for pixel. Presenting uses the
// accelerated renderer, or SDL's window framebuffer when that renderer is a software rasterizer
// (llvmpipe and the like), where streaming a texture through OpenGL costs far more than a blit.
// Only what changed since the last frame goes to the screen (graphics/FrameRecorder.h): the damaged
// rectangles of the framebuffer, or of the texture; a resize, a new output scale, an expose, the pause
// screen and the pointer's ring present the whole picture.

#include <SDL.h>

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppRuntime.h"
#include "app/Overlay.h"
#include "app/PointerInput.h"
#include "app/WindowIcon.h"
#include "app/WindowProbe.h"
#include "app/WindowReplay.h"
#include "graphics/FrameRecorder.h"
#include "graphics/GraphicsInternal.h"
#include "graphics/OutputScale.h"
#include "graphics/WindowFit.h"
#include "media/AudioOutput.h"
#include "system/ProgramClock.h"

namespace Host {
namespace App {
namespace detail {

namespace {

using Graphics::detail::kFormHeight;
using Graphics::detail::kFormWidth;

long long NowTicks() { return System::detail::PlatformTicks(); }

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

// Appends one line per drawn frame (microseconds from the loop's start) to $SWISHMO_FRAME_LOG; notes
// (the render path, output scale changes) are lines starting with "#".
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
    void Note(const std::string& text) {
        if (!file_) return;
        std::fprintf(file_, "# %s\n", text.c_str());
        std::fflush(file_);
    }

private:
    FILE* file_ = nullptr;
    Uint64 start_ = 0;
};

// The OpenGL renderer string of the current context ("" when there is none): the renderer's context is
// current right after SDL_CreateRenderer made it.
std::string CurrentGlRenderer() {
    if (!SDL_GL_GetCurrentContext()) return "";
    using GetString = const unsigned char* (*)(unsigned int);
    auto glGetString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned int kGlRenderer = 0x1F01;
    const unsigned char* name = glGetString ? glGetString(kGlRenderer) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

class Window : public Presenter, public FormMapping {
public:
    explicit Window(FrameLog& log) : log_(log) {}
    ~Window() override {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) Close();
    }

    bool Open(const LaunchOptions& options) {
        int scale = options.scale > 0 ? std::min(options.scale, Graphics::detail::kMaxWindowScale) : FitDisplayScale();
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   kFormWidth * scale, kFormHeight * scale, flags);
        if (!window_) {
            std::fprintf(stderr, "swishmo: cannot open a window: %s\n", SDL_GetError());
            return false;
        }
        SetWindowIcon(window_, options.icon);
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        if (!ChooseRenderPath()) return false;
        fullscreen_ = options.fullscreen;
        // Before the program starts, so that its pictures are decoded at the density that fits.
        FollowOutputSize(nullptr);
        return true;
    }

    void Present(const Graphics::Bitmap& screen) override {
        cairo_surface_t* surface = Graphics::detail::SurfaceOf(screen);
        if (!surface) return;
        Graphics::detail::ScreenDamage damage = Graphics::detail::TakeScreenDamage(screen);
        cairo_surface_flush(surface);
        cairo_surface_t* composed = overlay_.Compose(surface);
        // The window shows the last frame as it is (no overlay on it, nothing resized since): only the
        // damage needs to go, and nothing when nothing changed.
        const bool plain = composed == surface;
        if (plain && !damage.full && hasFrame_ && !overlayShown_) {
            if (damage.rects.empty()) return;
            if (ShowDamage(surface, damage.rects)) return;
        }
        overlayShown_ = !plain;
        Show(composed);
    }

    // Shows the last frame again, bars and all (after an expose).
    void RedisplayAll() {
        barsPainted_ = true;
        Redisplay();
    }

    // Shows the last frame again.
    void Redisplay() {
        if (!hasFrame_) return;
        if (framebuffer_) {
            // The bars only after they were painted; else just the picture.
            SDL_Rect picture{box_.x, box_.y, box_.width, box_.height};
            if (barsPainted_ || SDL_UpdateWindowSurfaceRects(window_, &picture, 1) != 0) SDL_UpdateWindowSurface(window_);
            barsPainted_ = false;
            return;
        }
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_Rect to{box_.x, box_.y, box_.width, box_.height};
        SDL_RenderCopy(renderer_, texture_, nullptr, &to);
        SDL_RenderPresent(renderer_);
    }

    // Works the output scale out again from the output's pixel size (after a resize, full screen or a
    // move to another display). When it changes, the program's pictures follow at their next draw and
    // the back buffer is made again at once, its last picture scaled into it and shown until the next
    // frame is drawn at the new scale.
    void FollowOutputSize(Graphics::Bitmap* screen) {
        // SDL frees the old framebuffer when it is next asked for; the back buffer must leave it first.
        if (!LeaveWindowMemory()) return;
        int width = 0, height = 0;
        if (framebuffer_) {
            SDL_GetWindowSizeInPixels(window_, &width, &height);
        } else if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) {
            SDL_GetWindowSizeInPixels(window_, &width, &height);
        }
        Graphics::detail::Letterbox box = Graphics::detail::FitForm(width, height);
        bool resized = width != outputWidth_ || height != outputHeight_;
        outputWidth_ = width;
        outputHeight_ = height;
        bool rescaled = box.scale != box_.scale || !hasScale_;
        box_ = box;
        hasScale_ = true;
        if (resized) {
            clearBars_ = true;
            // A window resized while hidden or minimised may come back with its output remade: the
            // next frame is drawn and presented in full, whatever was drawn meanwhile.
            Graphics::detail::NoteOutputChanged();
        }
        if (rescaled) {
            Graphics::detail::SetOutputScale(box.scale);
            char note[96];
            std::snprintf(note, sizeof note, "output scale %.3f (%dx%d of a %dx%d output)", box.scale, box.width,
                          box.height, width, height);
            log_.Note(note);
            if (screen) Graphics::detail::FitBackBuffer(*screen, box.scale);
        }
        cairo_surface_t* surface = screen ? Graphics::detail::SurfaceOf(*screen) : nullptr;
        if (surface && hasFrame_)
            ShowWithOverlay(surface);
        else
            Redisplay();
    }

    // Form coordinates of a mouse position (window coordinates, which differ from pixels on high-DPI
    // displays) and of a finger (fractions of the window).
    void MouseToForm(int x, int y, int& formX, int& formY) const override {
        int windowWidth = 0, windowHeight = 0;
        SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
        double toPixelsX = windowWidth > 0 ? double(outputWidth_) / windowWidth : 1.0;
        double toPixelsY = windowHeight > 0 ? double(outputHeight_) / windowHeight : 1.0;
        Graphics::detail::OutputToForm(box_, (x + 0.5) * toPixelsX, (y + 0.5) * toPixelsY, formX, formY);
    }
    void FingerToForm(float fx, float fy, int& formX, int& formY) const override {
        Graphics::detail::OutputToForm(box_, fx * outputWidth_, fy * outputHeight_, formX, formY);
    }

    Overlay& GetOverlay() { return overlay_; }
    SDL_Window* GetSdlWindow() const { return window_; }

    void ToggleFullscreen() {
        fullscreen_ = !fullscreen_;
        SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }

private:
    // On X11, SDL ends each wait for events by sending the window a message over a second connection
    // to the server, and the last one may not have reached the server when the loop ends. Were the
    // window destroyed first, the server would answer that message with BadWindow, and Xlib ends the
    // process on any X error. So the window is hidden, and events are pumped for a moment (SDL sends
    // no such message outside a wait) before it is destroyed.
    void Close() {
        const int kDrainMs = 20;
        SDL_HideWindow(window_);
        for (int ms = 0; ms < kDrainMs; ++ms) {
            SDL_PumpEvents();
            SDL_Delay(1);
        }
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }

    // The largest whole multiple of 800x480 that fits the display the window opens on.
    static int FitDisplayScale() {
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
        return Graphics::detail::FirstWindowScale(usable.w, usable.h);
    }

    // The accelerated renderer, unless its OpenGL is a software rasterizer or there is none: then the
    // window's own framebuffer (SDL's plain blit path; its texture-backed variant is turned off, as it
    // would go through the same slow OpenGL).
    bool ChooseRenderPath() {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        std::string why = "no accelerated renderer";
        if (renderer_) {
            SDL_RendererInfo info;
            std::string driver = SDL_GetRendererInfo(renderer_, &info) == 0 && info.name ? info.name : "?";
            std::string gl = driver.compare(0, 6, "opengl") == 0 ? CurrentGlRenderer() : "";
            bool software = driver == "software" || Graphics::detail::NamesSoftwareRasterizer(gl);
            if (!software) {
                log_.Note("render path: accelerated renderer (" + driver + (gl.empty() ? "" : ": " + gl) + ")");
                return true;
            }
            why = gl.empty() ? driver : gl;
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!SDL_GetWindowSurface(window_)) {
            // Some video drivers have no window framebuffer: then the renderer after all, slow or not.
            std::string noFramebuffer = SDL_GetError();
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
            if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
            if (!renderer_) {
                std::fprintf(stderr, "swishmo: cannot draw into the window: %s\n", noFramebuffer.c_str());
                return false;
            }
            log_.Note("render path: accelerated renderer (" + why + "; no window framebuffer: " + noFramebuffer + ")");
            return true;
        }
        framebuffer_ = true;
        log_.Note("render path: window framebuffer (" + why + ")");
        return true;
    }

    // The frame with the pointer's ring or the pause screen over it (drawn on a copy, in form
    // coordinates at any output scale), on the screen.
    void ShowWithOverlay(cairo_surface_t* surface) {
        cairo_surface_flush(surface);
        cairo_surface_t* composed = overlay_.Compose(surface);
        overlayShown_ = composed != surface;
        Show(composed);
    }

    // Puts the damaged rectangles of the frame (device pixels of the back buffer) on the screen: the
    // framebuffer's when the frame is drawn in place there, else the texture's. False when the whole
    // frame must go instead (not drawn in place, the window or the frame changed size).
    bool ShowDamage(cairo_surface_t* surface, const std::vector<Graphics::detail::DeviceRect>& rects) {
        const unsigned char* pixels = cairo_image_surface_get_data(surface);
        int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
        int stride = cairo_image_surface_get_stride(surface);
        if (!pixels) return false;
        std::vector<SDL_Rect> parts;
        parts.reserve(rects.size());
        for (const Graphics::detail::DeviceRect& r : rects)
            parts.push_back(SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top});
        if (framebuffer_) {
            if (!inWindowMemory_ || pixels != inWindowMemory_ || clearBars_ || barsPainted_) return false;
            int pixelWidth = 0, pixelHeight = 0;
            SDL_GetWindowSizeInPixels(window_, &pixelWidth, &pixelHeight);
            if (pixelWidth != outputWidth_ || pixelHeight != outputHeight_ || width != box_.width ||
                height != box_.height)
                return false;
            for (SDL_Rect& part : parts) {
                part.x += box_.x;
                part.y += box_.y;
            }
            return SDL_UpdateWindowSurfaceRects(window_, parts.data(), static_cast<int>(parts.size())) == 0;
        }
        if (!texture_ || width != textureWidth_ || height != textureHeight_) return false;
        for (const SDL_Rect& part : parts) {
            const unsigned char* from = pixels + static_cast<size_t>(part.y) * stride + static_cast<size_t>(part.x) * 4;
            if (SDL_UpdateTexture(texture_, &part, from, stride) != 0) return false;
        }
        Redisplay();
        return true;
    }

    // Puts the frame (device pixels at the output scale) on the screen.
    void Show(cairo_surface_t* surface) {
        cairo_surface_flush(surface);
        const unsigned char* pixels = cairo_image_surface_get_data(surface);
        if (!pixels) return;
        int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
        int stride = cairo_image_surface_get_stride(surface);
        // Another picture than the back buffer (the overlay's copy) must not be copied over the back
        // buffer where it lives in the framebuffer: the back buffer leaves first.
        if (framebuffer_ && inWindowMemory_ && pixels != inWindowMemory_ && !LeaveWindowMemory()) return;
        frameSurface_ = surface;
        bool shown = framebuffer_ ? BlitToWindow(pixels, width, height, stride) : Upload(pixels, width, height, stride);
        if (!shown) return;
        hasFrame_ = true;
        Redisplay();
    }

    // cairo's ARGB32 is a native-endian 32-bit word per pixel, SDL's ARGB8888 too; the frame is opaque.
    bool Upload(const unsigned char* pixels, int width, int height, int stride) {
        if (!texture_ || width != textureWidth_ || height != textureHeight_) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
            if (!texture_) {
                std::fprintf(stderr, "swishmo: cannot create the screen texture: %s\n", SDL_GetError());
                return false;
            }
            textureWidth_ = width;
            textureHeight_ = height;
        }
        SDL_UpdateTexture(texture_, nullptr, pixels, stride);
        return true;
    }

    // The running application's back buffer when surface is its pixels.
    static Graphics::Bitmap* ScreenWithPixels(cairo_surface_t* surface) {
        AppRuntime* runtime = AppRuntime::Current();
        Graphics::Bitmap* screen = runtime ? runtime->GetScreen() : nullptr;
        return screen && Graphics::detail::SurfaceOf(*screen) == surface ? screen : nullptr;
    }

    // Moves the back buffer out of the window framebuffer into memory of its own. False when that
    // memory cannot be had: the back buffer then stays where it is, and nothing may ask SDL for the
    // window surface (which would free the framebuffer under it) until a later try succeeds.
    bool LeaveWindowMemory() {
        if (!inWindowMemory_) return true;
        AppRuntime* runtime = AppRuntime::Current();
        Graphics::Bitmap* screen = runtime ? runtime->GetScreen() : nullptr;
        if (screen && Graphics::detail::SurfaceOf(*screen) &&
            cairo_image_surface_get_data(Graphics::detail::SurfaceOf(*screen)) == inWindowMemory_ &&
            IsFailed(Graphics::detail::MoveBackBuffer(*screen, nullptr, 0)))
            return false;
        inWindowMemory_ = nullptr;
        return true;
    }

    // Copies the frame into the window framebuffer's letterbox (row by row when the framebuffer is
    // 32-bit RGB, through SDL's blitter otherwise), painting the bars black after a resize. When the
    // frame fits the letterbox exactly, the back buffer then moves into the framebuffer, so that the
    // next frames are drawn in place and need no copy.
    bool BlitToWindow(const unsigned char* pixels, int width, int height, int stride) {
        int pixelWidth = 0, pixelHeight = 0;
        SDL_GetWindowSizeInPixels(window_, &pixelWidth, &pixelHeight);
        if (inWindowMemory_ && (pixelWidth != outputWidth_ || pixelHeight != outputHeight_)) {
            // Resized since the last size event was handled: leave before SDL makes a new framebuffer.
            LeaveWindowMemory();
            return false;
        }
        if (inWindowMemory_ && pixels == inWindowMemory_) return true;  // drawn in place
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        if (!target) return false;
        if (target->w != outputWidth_ || target->h != outputHeight_) {
            // The window changed size since the scale was worked out; the next size event redoes it.
            outputWidth_ = target->w;
            outputHeight_ = target->h;
            box_ = Graphics::detail::FitForm(target->w, target->h);
            clearBars_ = true;
        }
        if (clearBars_) {
            SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
            clearBars_ = false;
            barsPainted_ = true;
        }
        SDL_Rect to{box_.x, box_.y, box_.width, box_.height};
        Uint32 format = target->format->format;
        bool rowCopy = width == box_.width && height == box_.height &&
                       (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888);
        if (rowCopy) {
            if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
            unsigned char* out = static_cast<unsigned char*>(target->pixels) + static_cast<size_t>(to.y) * target->pitch +
                                 static_cast<size_t>(to.x) * 4;
            for (int row = 0; row < height; row++)
                std::memcpy(out + static_cast<size_t>(row) * target->pitch, pixels + static_cast<size_t>(row) * stride,
                            static_cast<size_t>(width) * 4);
            if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
            Graphics::Bitmap* screen = ScreenWithPixels(frameSurface_);
            if (!SDL_MUSTLOCK(target) && screen && !IsFailed(Graphics::detail::MoveBackBuffer(*screen, out, target->pitch)))
                inWindowMemory_ = out;
            return true;
        }
        SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(pixels), width, height, 32,
                                                                stride, SDL_PIXELFORMAT_ARGB8888);
        if (!frame) return false;
        SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
        bool ok = (width == to.w && height == to.h ? SDL_BlitSurface(frame, nullptr, target, &to)
                                                   : SDL_BlitScaled(frame, nullptr, target, &to)) == 0;
        SDL_FreeSurface(frame);
        return ok;
    }

    FrameLog& log_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    bool framebuffer_ = false;  // presenting through SDL_GetWindowSurface / SDL_UpdateWindowSurface
    cairo_surface_t* frameSurface_ = nullptr;  // the surface being shown (during Show only)
    unsigned char* inWindowMemory_ = nullptr;   // where the back buffer lives in the framebuffer, if it does
    bool clearBars_ = true;
    bool barsPainted_ = false;  // the whole window must go to the screen once
    int outputWidth_ = 0;  // device pixels
    int outputHeight_ = 0;
    Graphics::detail::Letterbox box_;
    bool hasScale_ = false;
    bool fullscreen_ = false;
    bool hasFrame_ = false;
    bool overlayShown_ = false;  // the window shows the overlay over the last frame
    Overlay overlay_;
};

// Routes one SDL event to the runtime and the window.
class EventRouter {
public:
    EventRouter(AppRuntime& runtime, Window& window)
        : runtime_(runtime),
          window_(window),
          pointerHost_(runtime, window.GetSdlWindow(), window),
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
                    int x = 0, y = 0;
                    window_.MouseToForm(e.button.x, e.button.y, x, y);
                    runtime_.TouchPress(x, y);
                }
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK) && !fingerDown_) {
                    int x = 0, y = 0;
                    window_.MouseToForm(e.motion.x, e.motion.y, x, y);
                    runtime_.TouchMove(x, y);
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && !fingerDown_) {
                    int x = 0, y = 0;
                    window_.MouseToForm(e.button.x, e.button.y, x, y);
                    runtime_.TouchRelease(x, y);
                }
                break;
            case SDL_FINGERDOWN:
                if (!runtime_.IsTouchDown()) {
                    fingerDown_ = true;
                    finger_ = e.tfinger.fingerId;
                    int x = 0, y = 0;
                    window_.FingerToForm(e.tfinger.x, e.tfinger.y, x, y);
                    runtime_.TouchPress(x, y);
                }
                break;
            case SDL_FINGERMOTION:
                if (fingerDown_ && e.tfinger.fingerId == finger_) {
                    int x = 0, y = 0;
                    window_.FingerToForm(e.tfinger.x, e.tfinger.y, x, y);
                    runtime_.TouchMove(x, y);
                }
                break;
            case SDL_FINGERUP:
                if (fingerDown_ && e.tfinger.fingerId == finger_) {
                    fingerDown_ = false;
                    int x = 0, y = 0;
                    window_.FingerToForm(e.tfinger.x, e.tfinger.y, x, y);
                    runtime_.TouchRelease(x, y);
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
                if (runtime_.IsForeground()) {
                    window_.RedisplayAll();
                } else {
                    ShowPauseScreen(true, true);
                }
                return;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                window_.FollowOutputSize(runtime_.GetScreen());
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
        FrameLog frameLog;
        Window window(frameLog);
        if (window.Open(options)) {
            AppRuntime runtime(&window);
            if (frameLog.IsOn()) runtime.SetFrameObserver([&frameLog] { frameLog.Frame(); });
            WindowReplay replay(options, window.GetOverlay());
            if (options.hasTicket) runtime.SetTicket(options.ticket, options.ticketSeed);
            code = runtime.Start(factory);
            if (!IsFailed(code)) {
                replay.Started(runtime, NowTicks());
                if (options.hasSeed) runtime.Reseed(options.seed);
                EventRouter router(runtime, window);
                while (!runtime.TerminateRequested()) {
                    SDL_Event e;
                    int timeout = replay.LimitWait(router.LimitWait(WaitTimeout(runtime)), NowTicks());
                    bool got = router.WaitEvent(e, timeout);
                    if (got) {
                        router.Handle(e);
                        while (!runtime.TerminateRequested() && SDL_PollEvent(&e)) router.Handle(e);
                    }
                    router.Update();
                    replay.PlayDue(runtime, NowTicks());
                    if (!replay.DrivesTheLoop()) {
                        while (!runtime.TerminateRequested() && runtime.FireDueTimer(NowTicks())) runtime.ServeRedraw();
                        runtime.ServeRedraw();
                    }
                    RunWindowProbe(runtime, router.Pointer());
                }
                code = runtime.Finish();
                if (replay.SayFailure()) code = E_INVALID_ARG;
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
