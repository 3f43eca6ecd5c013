// The running application: lifecycle calls, redraw requests, touch and key delivery to the current
// form, focus changes and the orderly end. Also the Application, AppFrame and AppRegistry classes.

#include "app/AppRuntime.h"

#include <cstdio>

#include "base/TimerQueue.h"

namespace Host {
namespace App {
namespace detail {

namespace {
AppRuntime* current = nullptr;
LaunchOptions launchOptions;
}  // namespace

void SetLaunchOptions(const LaunchOptions& options) { launchOptions = options; }
const LaunchOptions& GetLaunchOptions() { return launchOptions; }

Presenter::~Presenter() = default;

AppRuntime* AppRuntime::Current() { return current; }

AppRuntime::AppRuntime(Presenter* presenter) : presenter_(presenter) { current = this; }

AppRuntime::~AppRuntime() {
    Finish();
    if (current == this) current = nullptr;
}

result AppRuntime::Start(ApplicationInstanceFactory factory) {
    if (started_) return E_INVALID_STATE;
    started_ = true;
    appFrame_ = new AppFrame();
    app_ = factory ? factory() : nullptr;
    if (!app_) {
        exitCode_ = E_FAILURE;
        Finish();
        return E_FAILURE;
    }
    if (!app_->OnAppInitializing(registry_)) {
        exitCode_ = E_FAILURE;
        Finish();
        return E_FAILURE;
    }
    initialized_ = true;
    return E_SUCCESS;
}

Ui::Controls::Form* AppRuntime::GetCurrentForm() const {
    return appFrame_ && appFrame_->GetFrame() ? appFrame_->GetFrame()->GetCurrentForm() : nullptr;
}

Graphics::Bitmap* AppRuntime::GetScreen() const {
    return appFrame_ && appFrame_->GetFrame() ? appFrame_->GetFrame()->GetScreen() : nullptr;
}

void AppRuntime::RequestRedraw(const Ui::Control&, bool show) {
    // Coalesced: any number of requests before the next draw give one frame.
    redrawShow_ = redrawPending_ ? (redrawShow_ || show) : show;
    redrawPending_ = true;
}

bool AppRuntime::ServeRedraw() {
    if (!redrawPending_ || finished_) return false;
    redrawPending_ = false;
    if (!foreground_) return false;
    Ui::Controls::Form* form = GetCurrentForm();
    if (!form) return false;
    form->Draw();
    ++framesDrawn_;
    if (redrawShow_) Present();
    if (frameObserver_) frameObserver_();
    return true;
}

void AppRuntime::Present() {
    Graphics::Bitmap* screen = GetScreen();
    if (presenter_ && foreground_ && screen && !finished_) presenter_->Present(*screen);
}

bool AppRuntime::FireDueTimer(long long now) {
    if (finished_) return false;
    return Base::Runtime::detail::TimerQueue::Instance().FireNext(now);
}

bool AppRuntime::NextTimerDue(long long& due) const {
    return Base::Runtime::detail::TimerQueue::Instance().NextDue(due);
}

void AppRuntime::DeliverTouch(Ui::TouchStatus status, int x, int y) {
    Ui::Controls::Form* form = GetCurrentForm();
    if (!form) return;
    Graphics::Point position(x, y);
    form->DeliverTouch(status, position, Ui::TouchEventInfo(status, touchStart_, position));
}

void AppRuntime::TouchPress(int x, int y) {
    if (touchDown_ || finished_) return;
    touchDown_ = true;
    touchStart_ = Graphics::Point(x, y);
    DeliverTouch(Ui::TOUCH_PRESSED, x, y);
}

void AppRuntime::TouchMove(int x, int y) {
    if (!touchDown_ || finished_) return;
    DeliverTouch(Ui::TOUCH_MOVED, x, y);
}

void AppRuntime::TouchRelease(int x, int y) {
    if (!touchDown_ || finished_) return;
    touchDown_ = false;
    DeliverTouch(Ui::TOUCH_RELEASED, x, y);
}

void AppRuntime::Key(Ui::KeyCode keyCode, bool pressed) {
    if (finished_) return;
    if (Ui::Controls::Form* form = GetCurrentForm()) form->DeliverKey(keyCode, pressed);
}

void AppRuntime::SetForeground(bool foreground) {
    if (foreground == foreground_ || finished_ || !app_) return;
    foreground_ = foreground;
    if (foreground) {
        app_->OnForeground();
    } else {
        // A frame asked for before leaving is not drawn on return: the first frame back comes from
        // the program's own timer.
        redrawPending_ = false;
        app_->OnBackground();
    }
}

void AppRuntime::RequestTerminate(result exitCode) {
    if (!terminate_) exitCode_ = exitCode;
    terminate_ = true;
}

result AppRuntime::Finish() {
    if (finished_) return exitCode_;
    finished_ = true;
    if (app_ && initialized_) app_->OnAppTerminating(registry_, false);
    // The frame goes first (it terminates and deletes the forms, whose timers disarm themselves as
    // they go), then the application; then nothing armed is left to fire into freed objects.
    delete appFrame_;
    appFrame_ = nullptr;
    delete app_;
    app_ = nullptr;
    Base::Runtime::detail::TimerQueue::Instance().Clear();
    return exitCode_;
}

}  // namespace detail

// ---- AppRegistry, AppFrame ----

AppRegistry::AppRegistry() = default;
AppRegistry::~AppRegistry() = default;

AppFrame::AppFrame() : frame_(new Ui::Controls::Frame()) {}
AppFrame::~AppFrame() { delete frame_; }
Ui::Controls::Frame* AppFrame::GetFrame() const { return frame_; }

// ---- Application ----

Application::Application() = default;
Application::~Application() = default;

String Application::GetAppName() const { return String(detail::GetLaunchOptions().title.c_str()); }
String Application::GetAppId() const { return String(L""); }
String Application::GetAppSecret() const { return String(L""); }
void Application::OnForeground() {}
void Application::OnBackground() {}
void Application::OnLowMemory() {}
void Application::OnBatteryLevelChanged(System::BatteryLevel) {}

Application* Application::GetInstance() {
    detail::AppRuntime* runtime = detail::AppRuntime::Current();
    return runtime ? runtime->GetApplication() : nullptr;
}

AppFrame* Application::GetAppFrame() const {
    detail::AppRuntime* runtime = detail::AppRuntime::Current();
    return runtime ? runtime->GetAppFrame() : nullptr;
}

result Application::Terminate(result exitCode) {
    detail::AppRuntime* runtime = detail::AppRuntime::Current();
    if (!runtime) return E_INVALID_STATE;
    runtime->RequestTerminate(exitCode);
    return E_SUCCESS;
}

result Application::Execute(ApplicationInstanceFactory factory, const Base::Collection::ArrayList*, int) {
    if (detail::AppRuntime::Current()) return E_INVALID_STATE;
    if (!factory) return E_INVALID_ARG;
    const detail::LaunchOptions& options = detail::GetLaunchOptions();
    return options.headless ? detail::RunHeadless(factory, options) : detail::RunWindow(factory, options);
}

}  // namespace App
}  // namespace Host
