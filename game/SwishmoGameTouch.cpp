// Touches on the three screens: aiming and throwing on the playing field, the settings button, the
// play-again button, the background choices and the back button. Also the aim solution.

#include <cmath>  // sqrt, fabs

#include "game/SwishmoGame.h"
#include "game/SwishmoGameInternal.h"
#include "store/ScoreDbManager.h"

namespace swishmo_game {

// The drag direction is scaled to this length; the forward aim point lies this far beyond the finger.
static const float kAimReach = 120.0f;

// Works from the drag point's offset to the ball centre, with y growing downwards. Only up or
// up-left drags and down or down-right pulls can give a velocity; a level drag, up-right or
// down-left leaves through the last branch with aim as it was constructed.
AimSolution SolveAim(float dragX, float dragY, float ballX, float ballY) {
    AimSolution aim;
    float dx = dragX - ballX;
    float dy = dragY - ballY;
    float squared = dx * dx + dy * dy;
    if (squared == 0.0f) return aim;  // finger on the centre: no direction, no throw

    float k = static_cast<float>(120.0 / std::sqrt(static_cast<double>(squared)));
    float kx = dx * k;
    float ky = dy * k;

    float rise;
    // The aim point lies on the ray from the ball through the finger, so a longer drag throws
    // harder. An offset of (-30, -40) has length 50 and k 2.4, which puts the aim point at (-102,
    // -136) from the ball and makes rise 136.
    if (dy < 0.0f && dx <= 0.0f) {
        aim.kind = AimKind::Forward;
        aim.aimX = dragX + kx;
        aim.aimY = dragY + ky;
        rise = ballY - aim.aimY;
    } else if (dy > 0.0f && dx >= 0.0f) {
        // Here a longer pull throws more weakly, because the aim point lies opposite the finger at
        // 120 minus the pull length. An offset of (30, 40) leaves ex 42 and ey 56.
        float ex = std::fabs(kx) - dx;
        float ey = std::fabs(ky) - dy;
        aim.aimX = ballX - ex;
        aim.aimY = ballY - ey;
        // From a length of 120 on, ey is zero or negative and no upward throw remains. The test on
        // ex admits 0 so that a pull straight down still counts.
        if (!(ex >= 0.0f && ey > 0.0f)) {
            aim.kind = AimKind::PullBackTooLong;
            return aim;
        }
        aim.kind = AimKind::PullBack;
        rise = ey;
    } else {
        return aim;
    }

    // This is the launch speed that peaks rise pixels up under a pull of 1 pixel per update
    // squared. The peak comes after |velY| updates, so dividing by it brings the ball over aimX at
    // that moment. Rise 56 gives velY about -10.6, and 42 pixels to the left give velX about -4.0.
    // rise is above 0 in both branches, so the division is sound.
    aim.velY = -static_cast<float>(std::sqrt(static_cast<double>(2.0f * rise)));
    aim.velX = (aim.aimX - ballX) / std::fabs(aim.velY);
    return aim;
}

}  // namespace swishmo_game

using namespace swishmo_game;

namespace {

// Button corners (left, top); each button is the size of its picture.
const int kSettingsLeft = 32, kSettingsTop = 6;
// These corners repeat the positions used by the drawing code for the results and settings
// screens; change both together or touches miss the pictures.
const int kPlayAgainLeft = 438, kPlayAgainTop = 310;
const int kBackLeft = 30, kBackTop = 428;
const int kChoiceLeft[4] = {188, 580, 248, 580};
const int kChoiceTop[4] = {204, 204, 440, 440};

// PtInRect counts both edges as inside, so a null picture, with size 0, is hit only at its exact
// corner.
bool InsidePicture(int x, int y, int left, int top, const Host::Graphics::Bitmap* picture) {
    return PtInRect(x, y, left, top, WidthOf(picture), HeightOf(picture)) != 0;
}

// Stores the drag point; a finger on the waiting ball pins it one pixel up and left of its centre.
void UpdateDragPoint(BOB& ball, int x, int y) {
    ball.user_ints[0] = x;
    ball.user_ints[1] = y;
    // The ball's position is its centre, while PtInRect wants the top-left corner.
    int left = static_cast<int>(ball.x - static_cast<float>(ball.width / 2));
    int top = static_cast<int>(ball.y - static_cast<float>(ball.height / 2));
    if (PtInRect(x, y, left, top, ball.width, ball.height)) {
        // The offset (-1, -1) keeps the direction from being zero, so SolveAim takes its forward
        // branch with a rise of about 86.
        ball.user_ints[0] = static_cast<int>(ball.x - 1.0f);
        ball.user_ints[1] = static_cast<int>(ball.y - 1.0f);
    }
}

}  // namespace

void SwishmoGame::TouchPressed(int x, int y) {
    switch (m_nGameState) {
        case 1:
            if (InsidePicture(x, y, kSettingsLeft, kSettingsTop, m_pBmpSettings)) {
                m_bSettingsPressed = true;
                return;
            }
            m_bAiming = true;
            UpdateDragPoint(m_bobBallStart, x, y);
            break;
        case 2:
            if (InsidePicture(x, y, kPlayAgainLeft, kPlayAgainTop, m_pBmpPlayAgain)) m_bPlayAgainPressed = true;
            break;
        case 3:
            for (int i = 0; i < 4; i++) {
                // The check mark's size serves for all four choices, whichever mark is drawn
                // there.
                if (InsidePicture(x, y, kChoiceLeft[i], kChoiceTop[i], m_pBmpCheckMark)) {
                    m_bBgPressed[i] = true;
                    return;
                }
            }
            if (InsidePicture(x, y, kBackLeft, kBackTop, m_pBmpBack)) m_bBackPressed = true;
            break;
        default:
            break;
    }
}

void SwishmoGame::TouchMoved(int x, int y) {
    if (m_nGameState == 1) UpdateDragPoint(m_bobBallStart, x, y);
}

// Buttons act on release, and only if the press also began on them. A throw uses the drag point
// stored by the last press or move, not x and y, so a pinned point stays in force.
void SwishmoGame::TouchReleased(int x, int y) {
    switch (m_nGameState) {
        case 1: {
            if (m_bSettingsPressed && InsidePicture(x, y, kSettingsLeft, kSettingsTop, m_pBmpSettings)) {
                m_nGameState = 3;
                m_bSettingsPressed = false;
                return;
            }
            float bx = m_bobBallStart.x;
            float by = m_bobBallStart.y;
            AimSolution aim = SolveAim(static_cast<float>(m_bobBallStart.user_ints[0]),
                                       static_cast<float>(m_bobBallStart.user_ints[1]), bx, by);
            m_bAiming = false;
            // Without a velocity the waiting ball stays where it is and no shot is counted.
            if (aim.velX == 0.0f && aim.velY == 0.0f) return;

            BOB* ball = new BOB();
            // Create_BOB initialises every field, so the frame, velocity and user slots have to be
            // set after it.
            Create_BOB(ball, static_cast<int>(bx), static_cast<int>(by), WidthOf(m_pBmpBall), HeightOf(m_pBmpBall), 1,
                       BOB_SINGLE_FRAME | BOB_VISIBLE | BOB_BOUNCE, 0, 0, 8);
            Load_Frame_BOB(ball, m_pBmpBall, 0);
            ball->vel_x = aim.velX;
            ball->vel_y = aim.velY;
            ball->user_ints[4] = m_bobBallStart.user_ints[4];
            // The ball keeps the count from before the increment below.
            ball->user_ints[5] = m_nShotCount;
            ball->user_floats[0] = 10.0f;
            m_nShotCount++;
            m_ballList.Add(ball);

            PlaceAtStartSpot(m_bobBallStart, DrawStartSpot());
            // Only the throw that finds the clock stopped takes the starting ticks; later throws
            // leave them alone.
            if (!m_bClockRunning) {
                m_llLastTicks = NowTicks();
                m_bClockRunning = true;
            }
            break;
        }
        case 2:
            if (m_bPlayAgainPressed && InsidePicture(x, y, kPlayAgainLeft, kPlayAgainTop, m_pBmpPlayAgain)) {
                GoToGameMain();
            }
            // Cleared on a miss too, so sliding off the button cancels the press.
            m_bPlayAgainPressed = false;
            break;
        case 3: {
            Host::Graphics::Bitmap* backgrounds[4] = {m_pBmpBg1, m_pBmpBg2, m_pBmpBg3, m_pBmpBg4};
            bool chosen = false;
            for (int i = 0; i < 4 && !chosen; i++) {
                if (m_bBgPressed[i] && InsidePicture(x, y, kChoiceLeft[i], kChoiceTop[i], m_pBmpCheckMark)) {
                    // The index and the picture change together, as the settings screen uses both
                    // to find the current choice. The screen stays open, and the index is stored
                    // only on leaving through the back button.
                    m_nIndexOfBg = i;
                    m_pBmpBg = backgrounds[i];
                    chosen = true;
                }
            }
            if (!chosen && m_bBackPressed && InsidePicture(x, y, kBackLeft, kBackTop, m_pBmpBack)) {
                ScoreDbManager::UpdateIndexOfBg(m_nIndexOfBg);
                GoToGameMain();
            }
            m_bBackPressed = false;
            for (bool& pressed : m_bBgPressed) pressed = false;
            break;
        }
        default:
            break;
    }
}
