// The event loop's machinery through the test session: timer order and cancelling, coalesced redraws,
// focus changes, the one-pointer touch rule, Execute's exit code, and an orderly teardown.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Host/App.h"
#include "Host/Ui.h"
#include "app/AppRuntime.h"
#include "app/LaunchOptions.h"

using namespace Host;

namespace {

// What the test application and form did, in order.
std::vector<std::string> journal;
// Set by a test before it starts the application and read in ProbeApp::OnAppInitializing, where a
// value other than E_SUCCESS is passed to Terminate. The fixture's SetUp restores the defaults,
// because these globals outlive a single test.
result terminateCode = E_SUCCESS;
// When false, initialisation is refused before a form is created, and probe stays null.
bool initResult = true;
bool autoStart = false;  // the form runs a 34 ms frame timer from the start

// Acts as its own timer, touch and key listener and turns callbacks into journal strings. The
// tests compare those strings exactly, so changing their wording or adding an entry breaks
// expected sequences.
class ProbeForm : public Ui::Controls::Form,
                  public Base::Runtime::ITimerEventListener,
                  public Ui::ITouchEventListener,
                  public Ui::IKeyEventListener {
public:
    ~ProbeForm() override { journal.push_back("form deleted"); }
    result OnInitializing() override {
        AddTouchEventListener(*this);
        AddKeyEventListener(*this);
        // Has to come before any Start, since a timer that was never constructed answers Start
        // with E_INVALID_STATE.
        timer.Construct(*this);
        journal.push_back("form init");
        return E_SUCCESS;
    }
    result OnTerminating() override {
        journal.push_back("form terminating");
        return E_SUCCESS;
    }
    result OnDraw() override {
        Graphics::Canvas* canvas = GetCanvasN();
        // The canvas is null for a control without a back buffer; otherwise the caller owns it and
        // must delete it.
        if (canvas) {
            // The timer test reads this colour back as 0xFF0A141E: opaque alpha, then 10, 20 and
            // 30 in hex.
            canvas->Clear(Graphics::Color(10, 20, 30));
            delete canvas;
        }
        journal.push_back("draw@" + std::to_string(Now()));
        return E_SUCCESS;
    }
    void OnTimerExpired(Base::Runtime::Timer&) override {
        journal.push_back("timer@" + std::to_string(Now()));
        // An expiry does not repeat by itself, so the next one is set here, counted from the
        // current time: with rearm 34, a first expiry at 100 is followed by 134 and 168.
        if (rearm > 0) timer.Start(rearm);
        RequestRedraw(true);
        RequestRedraw(true);  // coalesced with the first
    }
    void Touch(const char* what, const Graphics::Point& p) {
        journal.push_back(std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnTouchPressed(const Ui::Control&, const Graphics::Point& p, const Ui::TouchEventInfo&) override {
        Touch("pressed", p);
    }
    void OnTouchLongPressed(const Ui::Control&, const Graphics::Point& p, const Ui::TouchEventInfo&) override {
        Touch("long", p);
    }
    void OnTouchReleased(const Ui::Control&, const Graphics::Point& p, const Ui::TouchEventInfo& info) override {
        Touch("released", p);
        // The start position still holds the point of the press: pressing at 10,20 and releasing
        // at 12,22 logs "from 10".
        journal.push_back("from " + std::to_string(info.GetStartPosition().x));
    }
    void OnTouchMoved(const Ui::Control&, const Graphics::Point& p, const Ui::TouchEventInfo&) override {
        Touch("moved", p);
    }
    void OnTouchDoublePressed(const Ui::Control&, const Graphics::Point&, const Ui::TouchEventInfo&) override {}
    void OnTouchFocusIn(const Ui::Control&, const Graphics::Point&, const Ui::TouchEventInfo&) override {}
    void OnTouchFocusOut(const Ui::Control&, const Graphics::Point&, const Ui::TouchEventInfo&) override {}
    void OnKeyPressed(const Ui::Control&, Ui::KeyCode code) override {
        journal.push_back("key down " + std::to_string(code));
    }
    void OnKeyReleased(const Ui::Control&, Ui::KeyCode code) override {
        journal.push_back("key up " + std::to_string(code));
    }
    void OnKeyLongPressed(const Ui::Control&, Ui::KeyCode) override {}

    // While a session runs, these ticks move with Session::Advance, which is why the journal can
    // hold exact times such as "timer@134".
    static long long Now() {
        long long t = 0;
        System::SystemTime::GetTicks(t);
        return t;
    }

    Base::Runtime::Timer timer;
    // Milliseconds until the next expiry; 0 leaves the timer stopped after it has fired once.
    int rearm = 0;
};

// Does not own the form, which is deleted during teardown. The pointer dangles once a session has
// ended or Execute has returned, until SetUp clears it.
ProbeForm* probe = nullptr;

class ProbeApp : public App::Application {
public:
    // The factory given to Session::Start and Execute. The tests never delete the result; "app
    // deleted" in the journal shows that teardown does.
    static App::Application* Create() { return new ProbeApp(); }
    ~ProbeApp() override { journal.push_back("app deleted"); }
    bool OnAppInitializing(App::AppRegistry&) override {
        journal.push_back("app init");
        if (!initResult) return false;
        probe = new ProbeForm();
        probe->Construct(L"IDF_FORM1");
        Ui::Controls::Frame* frame = GetAppFrame()->GetFrame();
        frame->AddControl(*probe);
        frame->SetCurrentForm(*probe);
        if (autoStart) {
            probe->rearm = 34;
            // Works only after the form's OnInitializing has constructed the timer, so it must
            // stay below the calls that set up the form.
            probe->timer.Start(34);
        }
        // Still returns true afterwards, so the application goes through the ordinary termination
        // callbacks. Returning false, as above, skips them.
        if (terminateCode != E_SUCCESS) Terminate(terminateCode);
        return true;
    }
    bool OnAppTerminating(App::AppRegistry&, bool) override {
        journal.push_back("app terminating");
        return true;
    }
    void OnForeground() override { journal.push_back("foreground"); }
    void OnBackground() override { journal.push_back("background"); }
};

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        journal.clear();
        terminateCode = E_SUCCESS;
        initResult = true;
        autoStart = false;
        probe = nullptr;
    }
    void TearDown() override {
        // Some tests end the session themselves, fail to start it or use Execute instead, so there
        // may be nothing to end.
        if (session.IsRunning()) session.End();
        // Launch options are kept outside the session; without this reset, a headless test's
        // settings would carry over into later ones.
        App::detail::SetLaunchOptions(App::detail::LaunchOptions());
    }
    // Matches whole entries, so looking for "timer@20" would not find "timer@200".
    bool Logged(const std::string& entry) const {
        for (const std::string& e : journal) {
            if (e == entry) return true;
        }
        return false;
    }
    App::Session session;
};

TEST_F(LoopTest, FormIsFullScreenWithNoChildren) {
    ASSERT_EQ(session.Start(ProbeApp::Create), E_SUCCESS);
    Graphics::Rectangle bounds = probe->GetBounds();
    EXPECT_EQ(bounds.width, 800);
    EXPECT_EQ(bounds.height, 480);
    EXPECT_EQ(probe->GetControlCount(), 0);
    EXPECT_EQ(probe->GetControl(L"IDC_BUTTON_OK"), nullptr);
    Ui::Controls::Form other;
    EXPECT_EQ(other.Construct(L"IDF_NO_SUCH_FORM"), E_OBJ_NOT_FOUND);
}

TEST_F(LoopTest, CanvasOnlyForAControlWithABackBuffer) {
    Ui::Controls::Form loose;
    EXPECT_EQ(loose.GetCanvasN(), nullptr);
    ASSERT_EQ(session.Start(ProbeApp::Create), E_SUCCESS);
    Graphics::Canvas* canvas = probe->GetCanvasN();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetWidth(), 800);
    EXPECT_EQ(canvas->GetHeight(), 480);
    delete canvas;
}

TEST_F(LoopTest, TimersFireAtTheirDueTimeAndRedrawsAreCoalesced) {
    ASSERT_EQ(session.Start(ProbeApp::Create), E_SUCCESS);
    probe->rearm = 34;
    probe->timer.Start(100);
    // Stops one millisecond short of the due time, so that the next step of 1 proves the timer
    // fires neither early nor late.
    session.Advance(99);
    EXPECT_EQ(session.GetFrameCount(), 0);
    session.Advance(1);
    EXPECT_EQ(session.GetFrameCount(), 1);
    // Covers two periods of 34 in one call. Both expiries must run at their own times, 134 and
    // 168, each with its own frame, rather than merge at the end.
    session.Advance(68);
    EXPECT_EQ(session.GetFrameCount(), 3);
    std::vector<std::string> expected = {"form init", "timer@100", "draw@100", "timer@134", "draw@134",
                                         "timer@168", "draw@168"};
    std::vector<std::string> seen(journal.begin() + 1, journal.end());  // after "app init"
    EXPECT_EQ(seen, expected);
    // The frame drawn is the screen the session reads.
    EXPECT_EQ(session.GetPixel(400, 240), 0xFF0A141Eu);
}

TEST_F(LoopTest, CancelledAndDeletedTimersNeverFire) {
    ASSERT_EQ(session.Start(ProbeApp::Create), E_SUCCESS);
    probe->timer.Start(50);
    probe->timer.Cancel();
    EXPECT_FALSE(probe->timer.IsArmed());
    {
        Base::Runtime::Timer shortLived;
        shortLived.Construct(*probe);
        // Goes out of scope while still armed. The later Advance(1000) passes its due time, so a
        // timer left registered would call the probe and draw a frame.
        shortLived.Start(10);
    }
    session.Advance(1000);
    EXPECT_EQ(session.GetFrameCount(), 0);
    EXPECT_FALSE(session.HasPendingWork());
    Base::Runtime::Timer unconstructed;
    EXPECT_EQ(unconstructed.Start(10), E_INVALID_STATE);
    EXPECT_EQ(probe->timer.Start(-1), E_INVALID_ARG);
}

TEST_F(LoopTest, RestartingReplacesThePendingExpiry) {
    ASSERT_EQ(session.Start(ProbeApp::Create), E_SUCCESS);
    probe->timer.Start(500);
    session.Advance(100);
    // Moves the expiry from 500 to 100 + 100 = 200. The next Advance runs to 1100, past the old
    // due time, so a surviving first expiry would raise the frame count to 2.
    probe->timer.Start(100);
    session.Advance(1000);
    EXPECT_TRUE(Logged("timer@200"));
    EXPECT_EQ(session.GetFrameCount(), 1);
}

TEST_F(LoopTest, FocusChangesCallTheHandlersOnlyOnARealChange) {
    ASSERT_EQ(session.Start(ProbeApp::Create), E_SUCCESS);
    session.Foreground();  // already in the foreground
    session.Background();
    session.Background();
    session.Foreground();
    std::vector<std::string> seen;
    for (const std::string& e : journal) {
        if (e == "foreground" || e == "background") seen.push_back(e);
    }
    // No "foreground" entry precedes the first "background", so starting a session does not itself
    // call OnForeground.
    EXPECT_EQ(seen, (std::vector<std::string>{"background", "foreground"}));
}

TEST_F(LoopTest, NoFramesAreDrawnInTheBackground) {
    ASSERT_EQ(session.Start(ProbeApp::Create), E_SUCCESS);
    probe->rearm = 34;
    probe->timer.Start(34);
    session.Advance(34);
    EXPECT_EQ(session.GetFrameCount(), 1);
    session.Background();
    session.Advance(340);  // the probe keeps its timer running: it fires, but nothing is drawn
    EXPECT_EQ(session.GetFrameCount(), 1);
    session.Foreground();
    // The clock stands at 374 and the timer is next due at 408. Exactly one more frame by then
    // means the ten redraw requests made in the background left no backlog.
    session.Advance(34);
    EXPECT_EQ(session.GetFrameCount(), 2);
}

TEST_F(LoopTest, OnePointerAtATime) {
    ASSERT_EQ(session.Start(ProbeApp::Create), E_SUCCESS);
    session.Move(1, 1);     // no touch down: ignored
    session.Release(2, 2);  // ignored
    session.Press(10, 20);
    session.Press(30, 40);  // a second press while down: ignored
    session.Move(11, 21);
    session.Release(12, 22);
    session.Move(13, 23);  // after the release: ignored
    // Skips "app init" and "form init", the two entries that Start leaves in the journal.
    std::vector<std::string> seen(journal.begin() + 2, journal.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"pressed 10,20", "moved 11,21", "released 12,22", "from 10"}));
}

TEST_F(LoopTest, KeysArriveAsPressThenRelease) {
    ASSERT_EQ(session.Start(ProbeApp::Create), E_SUCCESS);
    // A single call delivers both the press and the release; the 2 in the entries is the numeric
    // value of this key code.
    session.Key(Ui::KEY_SIDE_DOWN);
    EXPECT_TRUE(Logged("key down 2"));
    EXPECT_TRUE(Logged("key up 2"));
}

TEST_F(LoopTest, EndTerminatesTheAppThenDeletesTheFormThenTheApp) {
    ASSERT_EQ(session.Start(ProbeApp::Create), E_SUCCESS);
    probe->timer.Start(10);  // still armed at the end: must not fire into the deleted form
    EXPECT_EQ(session.End(), E_SUCCESS);
    std::vector<std::string> seen(journal.begin() + 2, journal.end());
    // Both terminating callbacks run before anything is deleted, and the form goes before the
    // application, so callbacks still find live objects.
    EXPECT_EQ(seen, (std::vector<std::string>{"app terminating", "form terminating", "form deleted", "app deleted"}));
    EXPECT_FALSE(session.IsRunning());
    EXPECT_FALSE(System::VirtualClock::IsEnabled());
}

TEST_F(LoopTest, OnlyOneSessionAtATime) {
    ASSERT_EQ(session.Start(ProbeApp::Create), E_SUCCESS);
    App::Session second;
    EXPECT_EQ(second.Start(ProbeApp::Create), E_INVALID_STATE);
    // Execute is refused for the same reason as a second Start: the running session already holds
    // the application slot.
    EXPECT_EQ(App::Application::Execute(ProbeApp::Create, nullptr, 1), E_INVALID_STATE);
}

TEST_F(LoopTest, RefusedInitialisationEndsWithoutTerminating) {
    initResult = false;
    EXPECT_EQ(session.Start(ProbeApp::Create), E_FAILURE);
    EXPECT_FALSE(session.IsRunning());
    // No form was ever made, and the application is deleted without OnAppTerminating, since it
    // never finished initialising.
    EXPECT_EQ(journal, (std::vector<std::string>{"app init", "app deleted"}));
}

TEST_F(LoopTest, HeadlessExecuteReturnsTheCodeGivenToTerminate) {
    App::detail::LaunchOptions options;
    options.headless = true;
    App::detail::SetLaunchOptions(options);
    // Needs more than 16 bits (0x10001), so a code cut to 16 bits would come back as 1.
    terminateCode = 65537;
    EXPECT_EQ(App::Application::Execute(ProbeApp::Create, nullptr, 1), 65537u);
    EXPECT_TRUE(Logged("app terminating"));
    terminateCode = E_SUCCESS;
    // Running a second time in the same process also shows that the first run left nothing behind
    // that blocks a new one.
    EXPECT_EQ(App::Application::Execute(ProbeApp::Create, nullptr, 1), E_SUCCESS);
    EXPECT_EQ(App::Application::Execute(nullptr, nullptr, 1), E_INVALID_ARG);
}

TEST_F(LoopTest, HeadlessRunStopsAtTheFrameLimit) {
    App::detail::LaunchOptions options;
    options.headless = true;
    options.frames = 3;
    App::detail::SetLaunchOptions(options);
    // The form rearms its timer forever, so only the frame limit can end this run. Frames fall at
    // 34, 68 and 102, which is why the last entry looked for is "draw@102".
    autoStart = true;
    EXPECT_EQ(App::Application::Execute(ProbeApp::Create, nullptr, 1), E_SUCCESS);
    int draws = 0;
    // The comparison adds 1 for each entry starting with "draw@"; entries shorter than five
    // characters simply compare unequal.
    for (const std::string& e : journal) draws += e.compare(0, 5, "draw@") == 0;
    EXPECT_EQ(draws, 3);
    EXPECT_TRUE(Logged("draw@102"));
}

TEST_F(LoopTest, HeadlessScriptRunEndsWhenNothingIsLeftToHappen) {
    App::detail::LaunchOptions options;
    options.headless = true;
    // Far more frames than will come, so the limit cannot be what stops the run.
    options.frames = 1000;
    options.hasScript = true;
    App::detail::ScriptEvent press;
    // Only the time and action are set, so the press lands at the default position, logged as
    // "pressed 0,0".
    press.time = 5;
    press.action = App::detail::ScriptAction::Press;
    options.script.push_back(press);
    App::detail::SetLaunchOptions(options);
    // No timer is ever armed, so no frame can come: the run ends after the script.
    EXPECT_EQ(App::Application::Execute(ProbeApp::Create, nullptr, 1), E_SUCCESS);
    EXPECT_TRUE(Logged("pressed 0,0"));
    EXPECT_TRUE(Logged("app terminating"));
}

TEST_F(LoopTest, RedrawOutsideARunningApplicationIsRefused) {
    // Belongs to no frame, and no application is running, so there is nothing that could draw it.
    Ui::Controls::Form loose;
    EXPECT_EQ(loose.RequestRedraw(true), E_INVALID_STATE);
}

}  // namespace
