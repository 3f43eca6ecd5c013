// SwishmoGame: the game object. It holds the pictures, the balls in flight, score, clock, bonuses and
// screen state; answers one frame (Game_Main), touches and set-up; and carries the ball physics.
// Draws through pDestCanvas (gfxlib); sound through AudioPlay; persistence through ScoreDbManager.
#pragma once

#include <cstdint>

#include "Host/Base.h"
#include "Host/Graphics.h"
#include "gfxlib.h"
#include "sound/AudioPlay.h"

// Start spots (centre of the waiting ball): 7 far spots worth 75, 12 near spots worth 50.
extern const int BallPoses3[7][2];
extern const int BallPoses2[12][2];

/// A new bitmap decoded from "/Res/" + name, owned by the caller; null when it cannot be decoded or
/// the name has none of the endings "jpg", "bmp", "png", "gif".
Host::Graphics::Bitmap* GetBitmapN(const Host::Base::String& name);

class SwishmoGame {
public:
    SwishmoGame();
    virtual ~SwishmoGame();

    int Game_Init();
    int Game_Main();
    void GoToGameMain();
    int Game_ShutDown();

    void TouchPressed(int x, int y);
    void TouchMoved(int x, int y);
    void TouchReleased(int x, int y);

    void DrawGameMain();
    void DrawCurve();
    void DrawShowLittleBp(int x, int y, Host::Graphics::Bitmap* picture, bool& showing, int& frames);
    void CheckX2(BOB* ball);
    void CheckX3(BOB* ball);
    void DrawScore();
    void DrawTime();

    // Ball physics: pure functions of their arguments and the balls handed to them.
    int Compute_LineToLine(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                           float& ix, float& iy);
    float Compute_PointToLine(float px, float py, float ax, float ay, float bx, float by, float& cx, float& cy,
                              float& t);
    /// Contact response: the ball's centre taken at (x1, y1), touching (x2, y2).
    int Compute_Collisions(BOB* ball, float x1, float y1, float x2, float y2);
    /// Two balls.
    int Compute_Collisions(BOB* ballA, BOB* ballB);
    int Compute_Collisions22(BOB* ball, float x1, float y1, float x2, float y2);
    int Compute_Collisions3(BOB* ball, float x1, float y1, float x2, float y2);
    int Compute_Collisions2(BOB* ball, float x1, float y1, float x2, float y2);

    Host::Base::Collection::ArrayList m_ballList;  // BOB*, owned, in launch order
    Host::Graphics::Bitmap* m_pBmpBall;
    Host::Graphics::Bitmap* m_pBmpBg;  // alias of one of the four below
    Host::Graphics::Bitmap* m_pBmpBg1;
    Host::Graphics::Bitmap* m_pBmpBg2;
    Host::Graphics::Bitmap* m_pBmpBg3;
    Host::Graphics::Bitmap* m_pBmpBg4;
    Host::Graphics::Bitmap* m_pBmpBasket;
    Host::Graphics::Bitmap* m_pBmpBoard;
    Host::Graphics::Bitmap* m_pBmpX2;
    Host::Graphics::Bitmap* m_pBmpX3;
    Host::Graphics::Bitmap* m_pBmpWow;
    Host::Graphics::Bitmap* m_pBmpYehaa;
    Host::Graphics::Bitmap* m_pBmpClean;
    Host::Graphics::Bitmap* m_pBmpSettings;
    Host::Graphics::Bitmap* m_pBmpBack;
    Host::Graphics::Bitmap* m_pBmpTimeUp;
    Host::Graphics::Bitmap* m_pBmpPlayAgain;
    Host::Graphics::Bitmap* m_pBmpBallStart;
    Host::Graphics::Bitmap* m_pBmpTarget;
    Host::Graphics::Bitmap* m_pBmpCheckMark;
    Host::Graphics::Bitmap* m_pBmpCheckUnmark;
    Host::Graphics::Bitmap* m_pBmpScore;
    Host::Graphics::Bitmap* m_pBmpHighScore;
    bool m_bAiming;
    BOB m_bobBallStart;  // waiting ball; user_ints[0..1] drag point, user_ints[4] points value
    BOB m_bobTarget;     // apex marker
    int32_t m_nScore;
    int64_t m_llLastTicks;
    int64_t m_llLastPipRemain;
    int64_t m_llElapsed;
    int32_t m_nLastScoredShot;
    int32_t m_nShotCount;
    int32_t m_nBonusShot;
    bool m_bX2;
    bool m_bX3;
    bool m_bShowWow;
    bool m_bShowYehaa;
    bool m_bShowClean;
    int32_t m_nWowFrames;
    int32_t m_nYehaaFrames;
    int32_t m_nCleanFrames;
    uint8_t m_nGameState;  // 0 not started, 1 play, 2 time up, 3 settings
    bool m_bBackPressed;
    bool m_bSettingsPressed;
    bool m_bPlayAgainPressed;
    bool m_bClockRunning;
    bool m_bBgPressed[4];
    int32_t m_nIndexOfBg;
    bool m_bClockPaused;
    AudioPlay m_audioPlay;
};
