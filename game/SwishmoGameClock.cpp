// The round clock and the score display. The clock runs from the round's first throw, counts down
// 90 seconds (clean baskets add time), pips each second in the last ten and ends the round at zero.

#include "Host/System.h"
#include "game/SwishmoGame.h"
#include "game/SwishmoGameInternal.h"
#include "store/ScoreDbManager.h"

namespace swishmo_game {

long long NowTicks() {
    long long ticks = 0;
    Host::System::SystemTime::GetTicks(ticks);
    return ticks;
}

}  // namespace swishmo_game

using namespace swishmo_game;

namespace {

const long long kRoundMs = 90000;
const long long kRedZoneMs = 10000;
const long long kPipIntervalMs = 1000;
const int kTextStyle = Host::Graphics::FONT_STYLE_PLAIN | Host::Graphics::FONT_STYLE_BOLD;
const int kPanelTextSize = 24;
const int kTextTop = 22;
const int kClockRight = 568, kScoreRight = 720;
const int kCharAllowance = 6;  // right alignment: pixels allowed per character

// "SS.hh" for a positive remaining time: whole seconds (at least two digits) and hundredths.
Host::Base::String ClockText(long long remainMs) {
    Host::Base::String text;
    long long seconds = remainMs / 1000;
    if (seconds < 10) text.Append(L'0');
    text.Append(static_cast<int>(seconds));
    text.Append(L'.');
    int hundredths = static_cast<int>((remainMs % 1000) / 10);
    if (hundredths < 10) text.Append(L'0');
    text.Append(hundredths);
    return text;
}

void DrawRightAligned(const Host::Base::String& text, int right) {
    DrawTextAt(right - kCharAllowance * text.GetLength(), kTextTop, text);
}

}  // namespace

void SwishmoGame::DrawTime() {
    SetTextFont(kTextStyle, kPanelTextSize);
    if (!m_bClockRunning) {
        DrawRightAligned(L"90.00", kClockRight);
        return;
    }

    if (m_bClockPaused) {  // back from the background: the time away does not count
        m_llLastTicks = NowTicks();
        m_bClockPaused = false;
    }
    long long now = NowTicks();
    m_llElapsed += now - m_llLastTicks;
    m_llLastTicks = now;
    long long remain = kRoundMs - m_llElapsed;

    if (remain > 0) {
        Host::Base::String text = ClockText(remain);
        if (remain >= kRedZoneMs) {
            SetColor(Host::Graphics::Color::COLOR_WHITE);
            m_llLastPipRemain = remain;
        } else {
            if (m_llLastPipRemain - remain >= kPipIntervalMs) {
                m_llLastPipRemain = remain;
                m_audioPlay.AudioPlayerPlay(m_audioPlay.pPlayer6);
            }
            SetColor(Host::Graphics::Color::COLOR_RED);
        }
        DrawRightAligned(text, kClockRight);
        return;
    }

    if (m_nGameState == 1) {  // time up, once per round
        m_nGameState = 2;
        ScoreDbManager::UpdateHighestScore(m_nScore);
        m_audioPlay.AudioPlayerPlay(m_audioPlay.pPlayer5);
    }
    SetColor(Host::Graphics::Color::COLOR_RED);
    DrawRightAligned(L"0.00", kClockRight);
}

void SwishmoGame::DrawScore() {
    Host::Base::String text;
    text.Append(static_cast<int>(m_nScore));
    SetColor(Host::Graphics::Color::COLOR_WHITE);
    DrawRightAligned(text, kScoreRight);
}
