// The running application: lifecycle calls, redraw requests, touch and key delivery to the current
// form, focus changes and the orderly end, each noted in the run's recording (and, while a replay
// plays, taken only from it). Also the Application, AppFrame and AppRegistry classes.

#include "app/AppRuntime.h"

#include <cstdio>
#include <limits>

#include "app/LogicVersion.h"
#include "app/ReplayPlayer.h"
#include "base/TimerQueue.h"
#include "io/StoreChanges.h"
#include "io/VirtualPath.h"
#include "system/ProgramClock.h"
#include "system/Random.h"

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

// The program's clock readings and seedings go through the running application's replay and recording.
long long FilterProgramTicks(long long ticks) { return current ? current->ProgramTicks(ticks) : ticks; }
uint32_t FilterProgramSeed(uint32_t seed) { return current ? current->ProgramSeed(seed) : seed; }

// Writes text to path whole: a temporary file beside it, renamed over it.
bool WriteWhole(const std::string& path, const std::string& text) {
    std::string temporary = path + ".part";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    ok = std::fclose(out) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

AppRuntime* AppRuntime::Current() { return current; }

AppRuntime::AppRuntime(Presenter* presenter) : presenter_(presenter) {
    current = this;
    System::detail::SetTickFilter(FilterProgramTicks);
    System::detail::SetSeedFilter(FilterProgramSeed);
}

AppRuntime::~AppRuntime() {
    Finish();
    if (current == this) {
        current = nullptr;
        System::detail::SetTickFilter(nullptr);
        System::detail::SetSeedFilter(nullptr);
    }
}

long long AppRuntime::ProgramTicks(long long ticks) {
    if (ReplayPlayer* player = ReplayPlayer::Active()) ticks = player->TakeClock(ticks);
    recorder_.Clock(ticks);
    return ticks;
}

unsigned int AppRuntime::ProgramSeed(unsigned int seed) {
    if (ReplayPlayer* player = ReplayPlayer::Active()) {
        seed = player->TakeSeed(seed);
    } else if (ticketed_ && startingUp_) {
        // The seed the program asks for at start-up (the time of day) decides its first spot: a
        // ticket's round starts from the ticket's seed instead.
        seed = ticketSeed_;
    }
    recorder_.Seed(System::detail::PlatformTicks(), seed);
    return seed;
}

bool AppRuntime::InputLocked() const {
    ReplayPlayer* player = ReplayPlayer::Active();
    return player && !player->IsPlaying();
}

void AppRuntime::RecordStep(const std::string& words) { recorder_.Step(System::detail::PlatformTicks(), words); }

void AppRuntime::SetTicket(const std::string& token, unsigned int seed) {
    if (started_) return;
    ticketed_ = true;
    ticketSeed_ = seed;
    recorder_.SetHeader(kLogicVersion, token);
}

void AppRuntime::KeepRecording(bool best) {
    // A ticketed session's recording is kept on its round's first results frame, or at the end of a
    // run that never got there: a part of it kept while the game goes on (the window hidden, the
    // page's save button) would be posted by a client waiting for the ticket's recording.
    if (ticketed_) return;
    WriteRecording(best);
}

void AppRuntime::WriteRecording(bool best) {
    if (!keepRecordings_ || ReplayPlayer::Active() || !recorder_.IsOn()) return;
    if (recorder_.Overflowed()) {
        if (!keepFailureSaid_) std::fprintf(stderr, "swishmo: this run outgrew the largest recording; it is not kept\n");
        keepFailureSaid_ = true;
        return;
    }
    const std::string text = recorder_.Text();
    auto keep = [&text](const wchar_t* name) {
        std::string path;
        return !IsFailed(Io::detail::MapVirtualPath(String(name), path)) && WriteWhole(path, text);
    };
    bool ok = keep(L"/Home/last-round.replay");
    if (best) ok = keep(L"/Home/best-round.replay") && ok;
    if (!ok && !keepFailureSaid_) {
        std::fprintf(stderr, "swishmo: cannot keep the recording of this run in the data folder\n");
        keepFailureSaid_ = true;
    }
    // The browser keeps the data folder only when told it changed.
    Io::detail::NoteStoreChanged();
}

result AppRuntime::Start(ApplicationInstanceFactory factory) {
    if (started_) return E_INVALID_STATE;
    started_ = true;
    // A run that plays a recording back records nothing (it would only copy the recording).
    if (!ReplayPlayer::Active()) {
        long long now = System::detail::PlatformTicks();
        recorder_.Begin(now, now);
    }
    appFrame_ = new AppFrame();
    app_ = factory ? factory() : nullptr;
    if (!app_) {
        exitCode_ = E_FAILURE;
        Finish();
        return E_FAILURE;
    }
    startingUp_ = true;
    bool initialized = app_->OnAppInitializing(registry_);
    startingUp_ = false;
    if (!initialized) {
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
    RecordStep("draw");
    unsigned long changes = Io::detail::StoreChangeCount();
    unsigned long opens = Io::detail::StoreOpenCount();
    form->Draw();
    ++framesDrawn_;
    // A frame that turns to the store after frames that did not is a round's end (its result is
    // offered and shown): the run so far is kept. A change committed while drawing is a new best
    // score: that run is kept as the best too.
    bool turnedToStore = Io::detail::StoreOpenCount() != opens;
    bool roundEnded = turnedToStore && !lastFrameTurnedToStore_;
    bool best = Io::detail::StoreChangeCount() != changes;
    lastFrameTurnedToStore_ = turnedToStore;
    if (roundEnded) ++roundEnds_;
    if (roundEnded && ticketed_ && !ticketRoundKept_) {
        // A ticket is good for one round: its recording ends here, on the results screen's first frame.
        RecordStep("quit 0");
        WriteRecording(best);
        ticketRoundKept_ = true;
    } else if (best) {
        KeepRecording(true);
    } else if (roundEnded) {
        KeepRecording(false);
    }
    if (redrawShow_) Present();
    if (frameObserver_) frameObserver_();
    return true;
}

void AppRuntime::Present() {
    Graphics::Bitmap* screen = GetScreen();
    if (presenter_ && foreground_ && screen && !finished_) presenter_->Present(*screen);
}

bool AppRuntime::FireDueTimer(long long now) {
    long long due = 0;
    if (finished_ || !NextTimerDue(due) || due > now) return false;
    RecordStep("timer");
    return Base::Runtime::detail::TimerQueue::Instance().FireNext(now);
}

bool AppRuntime::FireEarliestTimer() {
    long long due = 0;
    if (finished_ || !NextTimerDue(due)) return false;
    RecordStep("timer");
    return Base::Runtime::detail::TimerQueue::Instance().FireNext(std::numeric_limits<long long>::max());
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
    if (touchDown_ || finished_ || InputLocked()) return;
    RecordStep("press " + std::to_string(x) + " " + std::to_string(y));
    touchDown_ = true;
    touchStart_ = Graphics::Point(x, y);
    DeliverTouch(Ui::TOUCH_PRESSED, x, y);
}

void AppRuntime::TouchMove(int x, int y) {
    if (!touchDown_ || finished_ || InputLocked()) return;
    RecordStep("move " + std::to_string(x) + " " + std::to_string(y));
    DeliverTouch(Ui::TOUCH_MOVED, x, y);
}

void AppRuntime::TouchRelease(int x, int y) {
    if (!touchDown_ || finished_ || InputLocked()) return;
    RecordStep("release " + std::to_string(x) + " " + std::to_string(y));
    touchDown_ = false;
    DeliverTouch(Ui::TOUCH_RELEASED, x, y);
}

void AppRuntime::Key(Ui::KeyCode keyCode, bool pressed) {
    if (finished_ || InputLocked()) return;
    RecordStep((pressed ? "keydown " : "keyup ") + std::to_string(static_cast<int>(keyCode)));
    if (Ui::Controls::Form* form = GetCurrentForm()) form->DeliverKey(keyCode, pressed);
}

void AppRuntime::SetForeground(bool foreground) {
    if (foreground == foreground_ || finished_ || !app_ || InputLocked()) return;
    RecordStep(foreground ? "foreground" : "background");
    foreground_ = foreground;
    if (foreground) {
        app_->OnForeground();
    } else {
        // A frame asked for before leaving is not drawn on return: the first frame back comes from
        // the program's own timer.
        redrawPending_ = false;
        app_->OnBackground();
        // The page or window may never come back: what was played so far is kept now.
        KeepRecording(false);
    }
}

void AppRuntime::Reseed(unsigned int seed) {
    if (finished_) return;
    RecordStep("reseed " + std::to_string(seed));
    System::detail::ProgramRandom().Seed(seed);
}

void AppRuntime::RequestTerminate(result exitCode) {
    if (!terminate_) exitCode_ = exitCode;
    terminate_ = true;
}

result AppRuntime::Finish() {
    if (finished_) return exitCode_;
    finished_ = true;
    RecordStep("quit " + std::to_string(static_cast<long long>(exitCode_)));
    if (app_ && initialized_) app_->OnAppTerminating(registry_, false);
    if (initialized_ && ticketed_ && !ticketRoundKept_) WriteRecording(false);
    if (initialized_) KeepRecording(false);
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
