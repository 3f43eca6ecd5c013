// Swishmo2: the application's lifecycle.

#include "app/Swishmo2.h"

#include <cstdlib>

#include "Host/Ui.h"
#include "app/Form1.h"
#include "app/GameStateDump.h"

using namespace Host;

namespace {
const int kForegroundFrameDelay = 100;  // ms to the first frame after returning
}

Swishmo2::Swishmo2() {}

Swishmo2::~Swishmo2() {}

App::Application* Swishmo2::CreateInstance() { return new Swishmo2(); }

bool Swishmo2::OnAppInitializing(App::AppRegistry&) {
    Form1* form = new Form1();
    form->Initialize();
    Ui::Controls::Frame* frame = GetAppFrame()->GetFrame();
    frame->AddControl(*form);
    frame->SetCurrentForm(*form);
    form->Draw();
    form->Show();
    return true;
}

bool Swishmo2::OnAppTerminating(App::AppRegistry&, bool) {
    // Replay tests ask for the game's final state; an ordinary run writes nothing.
    const char* dumpPath = std::getenv("SWISHMO_DUMP_STATE");
    // pForm1 stays null until the form's OnInitializing has run, so a start that ended before then
    // writes no file. A variable that is set but empty counts as not set.
    if (dumpPath && *dumpPath && pForm1) WriteGameState(pForm1->game, dumpPath);
    return true;
}

void Swishmo2::OnForeground() {
    // This delay holds for one expiry only: Form1::OnTimerExpired re-arms the timer with its own
    // 34 ms period.
    pForm1->pTimer->Start(kForegroundFrameDelay);
    pForm1->game.m_audioPlay.CheckIFSetSilent();
}

void Swishmo2::OnBackground() {
    pForm1->game.m_bClockPaused = true;
    // Each expiry re-arms the timer, so frames go on until this Cancel breaks the chain;
    // OnForeground starts it again.
    pForm1->pTimer->Cancel();
    pForm1->game.m_audioPlay.StopAllPlay();
}

void Swishmo2::OnLowMemory() {}

void Swishmo2::OnBatteryLevelChanged(System::BatteryLevel) {}

void Swishmo2::OnScreenOn() {}

void Swishmo2::OnScreenOff() {}
