// The frame dispatch by screen state, the results screen over the playing field, the settings screen,
// and the null-safe drawing helpers every game unit draws through.

#include "game/SwishmoGame.h"
#include "game/SwishmoGameInternal.h"
#include "store/ScoreDbManager.h"

namespace swishmo_game {

int WidthOf(const Host::Graphics::Bitmap* bitmap) { return bitmap ? bitmap->GetWidth() : 0; }

int HeightOf(const Host::Graphics::Bitmap* bitmap) { return bitmap ? bitmap->GetHeight() : 0; }

void DrawPicture(const Host::Graphics::Bitmap* bitmap, int x, int y) {
    if (!pDestCanvas || !bitmap) return;
    pDestCanvas->DrawBitmap(Host::Graphics::Point(x, y), *bitmap);
}

void DrawPictureScaled(const Host::Graphics::Bitmap* bitmap, int x, int y, int width, int height) {
    if (!pDestCanvas || !bitmap) return;
    pDestCanvas->DrawBitmap(Host::Graphics::Rectangle(x, y, width, height), *bitmap);
}

void DrawTextAt(int x, int y, const Host::Base::String& text) {
    if (!pDestCanvas) return;
    pDestCanvas->DrawText(Host::Graphics::Point(x, y), text);
}

void SetTextFont(int style, int size) {
    if (!pDestCanvas) return;
    Host::Graphics::Font font;
    font.Construct(style, size);
    pDestCanvas->SetFont(font);
}

void SetColor(const Host::Graphics::Color& color) {
    if (pDestCanvas) pDestCanvas->SetForegroundColor(color);
}

}  // namespace swishmo_game

using namespace swishmo_game;

namespace {

const int kTextStyle = Host::Graphics::FONT_STYLE_PLAIN | Host::Graphics::FONT_STYLE_BOLD;
const int kResultsTextSize = 32;
const int kPreviewWidth = 376, kPreviewHeight = 188;
const int kPreviewLeft[4] = {16, 408, 16, 408};
const int kPreviewTop[4] = {8, 8, 244, 244};
const int kChoiceLeft[4] = {188, 580, 248, 580};
const int kChoiceTop[4] = {204, 204, 440, 440};

Host::Base::String Decimal(int value) {
    Host::Base::String text;
    text.Append(value);
    return text;
}

// The score and the stored best over the playing field, with the play-again button.
void DrawResultsScreen(const SwishmoGame& game) {
    SetTextFont(kTextStyle, kResultsTextSize);
    DrawTextAt(WidthOf(game.m_pBmpScore) + 228, 222, Decimal(game.m_nScore));
    int best = 0;
    ScoreDbManager::GetHighestScore(best);
    DrawTextAt(WidthOf(game.m_pBmpHighScore) + 120, 276, Decimal(best));

    DrawPicture(game.m_pBmpTimeUp, 200, 70);
    DrawPicture(game.m_pBmpScore, 218, 206);
    DrawPicture(game.m_pBmpHighScore, 110, 260);
    DrawPicture(game.m_pBmpPlayAgain, 438, 310);
}

// The four background previews, a mark under each (checked under the current one), the back button.
void DrawSettingsScreen(const SwishmoGame& game) {
    Host::Graphics::Bitmap* backgrounds[4] = {game.m_pBmpBg1, game.m_pBmpBg2, game.m_pBmpBg3, game.m_pBmpBg4};
    for (int i = 0; i < 4; i++) {
        DrawPictureScaled(backgrounds[i], kPreviewLeft[i], kPreviewTop[i], kPreviewWidth, kPreviewHeight);
    }
    for (int i = 0; i < 4; i++) {
        // Pictures that failed to load are all null: then only the chosen index counts as current.
        bool current = game.m_pBmpBg == backgrounds[i] && (backgrounds[i] || game.m_nIndexOfBg == i);
        DrawPicture(current ? game.m_pBmpCheckMark : game.m_pBmpCheckUnmark, kChoiceLeft[i], kChoiceTop[i]);
    }
    DrawPicture(game.m_pBmpBack, 30, 428);
}

}  // namespace

int SwishmoGame::Game_Main() {
    if (m_nGameState == 1) {
        DrawGameMain();
    } else if (m_nGameState == 2) {
        DrawGameMain();
        DrawResultsScreen(*this);
    } else if (m_nGameState > 2) {
        DrawSettingsScreen(*this);
    }
    return 1;
}
