// Form1: frame timer, frame step, touch routing and the side-key volume steps.

#include "app/Form1.h"

#include "Host/Media.h"
#include "sound/AudioPlay.h"

using namespace Host;
using namespace Host::Ui;

Form1* pForm1 = nullptr;

namespace {

const int kFirstFrameDelay = 100;  // ms from start (and from each return to the foreground)
const int kFramePeriod = 34;       // ms from one expiry to the next
const int kButtonOkAction = 101;
const int kVolumeStep = 5;

// A player whose clip is open reports one of the states 2..6.
bool IsClipOpen(const Media::Player* player) {
    if (!player) return false;
    int state = player->GetState();
    return state > 1 && state <= 6;
}

void StepVolumeUp(int& volume) {
    if (volume <= 90) volume += kVolumeStep;
}

void StepVolumeDown(int& volume) {
    if (volume > 4) volume -= kVolumeStep;
}

}  // namespace

// Both pointers start null so that a form destroyed before OnInitializing releases nothing.
Form1::Form1() : pButtonOk(nullptr), pTimer(nullptr) {}

Form1::~Form1() {
    // The timer is released with the form, so it can never fire into a destroyed one.
    delete pTimer;
    pTimer = nullptr;
}

bool Form1::Initialize() {
    Construct(L"IDF_FORM1");
    return true;
}

result Form1::OnInitializing() {
    pForm1 = this;
    pButtonOk = dynamic_cast<Controls::Button*>(GetControl(L"IDC_BUTTON_OK"));
    if (pButtonOk) {
        pButtonOk->SetActionId(kButtonOkAction);
        pButtonOk->AddActionEventListener(*this);
    }
    AddTouchEventListener(*this);
    AddKeyEventListener(*this);
    game.Game_Init();
    pTimer = new Base::Runtime::Timer();
    pTimer->Construct(*this);
    pTimer->Start(kFirstFrameDelay);
    return E_SUCCESS;
}

result Form1::OnTerminating() { return E_SUCCESS; }

result Form1::OnDraw() {
    Graphics::Canvas* canvas = GetCanvasN();
    // Without a canvas there is nothing to draw on: the frame is skipped.
    if (!canvas) return E_SUCCESS;
    pDestCanvas = canvas;
    game.Game_Main();
    pDestCanvas = nullptr;
    delete canvas;
    return E_SUCCESS;
}

void Form1::OnActionPerformed(const Control&, int) {}

void Form1::OnTouchDoublePressed(const Control&, const Graphics::Point&, const TouchEventInfo&) {}
void Form1::OnTouchFocusIn(const Control&, const Graphics::Point&, const TouchEventInfo&) {}
void Form1::OnTouchFocusOut(const Control&, const Graphics::Point&, const TouchEventInfo&) {}
void Form1::OnTouchLongPressed(const Control&, const Graphics::Point&, const TouchEventInfo&) {}

void Form1::OnTouchMoved(const Control&, const Graphics::Point& currentPosition, const TouchEventInfo&) {
    game.TouchMoved(currentPosition.x, currentPosition.y);
}

void Form1::OnTouchPressed(const Control&, const Graphics::Point& currentPosition, const TouchEventInfo&) {
    game.TouchPressed(currentPosition.x, currentPosition.y);
}

void Form1::OnTouchReleased(const Control&, const Graphics::Point& currentPosition, const TouchEventInfo&) {
    game.TouchReleased(currentPosition.x, currentPosition.y);
}

bool Form1::AllPlayersOpen() const {
    const AudioPlay& audio = game.m_audioPlay;
    return IsClipOpen(audio.pPlayer1) && IsClipOpen(audio.pPlayer2) && IsClipOpen(audio.pPlayer3) &&
           IsClipOpen(audio.pPlayer4) && IsClipOpen(audio.pPlayer5) && IsClipOpen(audio.pPlayer6);
}

void Form1::OnKeyPressed(const Control&, KeyCode keyCode) {
    AudioPlay& audio = game.m_audioPlay;
    audio.CheckIFSlientAudio();
    if (!AllPlayersOpen()) return;
    int* volumes[] = {&player1Volume, &player2Volume, &player3Volume,
                      &player4Volume, &player5Volume, &player6Volume};
    if (keyCode == KEY_SIDE_UP) {
        for (int* v : volumes) StepVolumeUp(*v);
    } else if (keyCode == KEY_SIDE_DOWN) {
        for (int* v : volumes) StepVolumeDown(*v);
    } else {
        return;
    }
    audio.pPlayer1->SetVolume(player1Volume);
    audio.pPlayer2->SetVolume(player2Volume);
    audio.pPlayer3->SetVolume(player3Volume);
    audio.pPlayer4->SetVolume(player4Volume);
    audio.pPlayer5->SetVolume(player5Volume);
    audio.pPlayer6->SetVolume(player6Volume);
}

void Form1::OnKeyReleased(const Control&, KeyCode) {}
void Form1::OnKeyLongPressed(const Control&, KeyCode) {}

void Form1::OnTimerExpired(Base::Runtime::Timer& timer) {
    // Re-armed first: the period runs from the expiry, not from the end of drawing.
    timer.Start(kFramePeriod);
    RequestRedraw(true);
}
