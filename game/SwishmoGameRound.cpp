// One frame of the playing field: background and panels, clock and score, bonus badges and pop-ups,
// the ball update with its collisions, baskets and bonus rules, the waiting ball, the hoop front and
// the arc preview.

#include "game/SwishmoGame.h"
#include "game/SwishmoGameInternal.h"

using namespace swishmo_game;

namespace {

// Advances the playing field by one frame and paints it from back to front. DrawGameMain goes
// through the ball list twice: the first pass moves, collides and removes balls, the second draws
// the remaining ones and looks for baskets. A basket calls CheckX2, which can raise the bonus, and
// a ball leaving by the floor or the field's edge calls CheckX3, which can end it. Progress
// through the hoop is kept between frames in the ball's own slots. The two basket points lie
// midway between board and rim, (94 + 136) / 2 = 115, one 32 pixels below the other.
const int kUpperBasketX = 115, kUpperBasketY = 170;
const int kLowerBasketX = 115, kLowerBasketY = 202;

// Contacts add up over the ball's life; DrawGameMain does not clear the counts between separate
// touches.
const int kBoardContactLimit = 69;  // removed on the 70th frame of board contact
const int kFloorContactLimit = 4;   // removed on the 5th floor contact
const int kCleanBasketBonusMs = 8000;
const int kPopupLastFrame = 60;

// Ball slots (see the BOB fields).
const int kPassedUpper = 2, kPassedLower = 3, kPoints = 4, kShotNumber = 5, kTouchedHoop = 7;

// There is no test for the top edge: a ball above the screen stays in the list and gravity brings
// it back.
bool OffTheField(const BOB* ball) { return ball->x <= 0.0f || ball->x >= 800.0f || ball->y >= 480.0f; }

}  // namespace

void SwishmoGame::DrawGameMain() {
    int n = m_ballList.GetCount();

    DrawPicture(m_pBmpBg, 0, 0);
    DrawPicture(m_pBmpBoard, 498, 6);
    DrawPicture(m_pBmpBoard, 650, 6);
    DrawPicture(m_pBmpSettings, 32, 6);
    // Must run before DrawScore, which relies on the font set here. It can also switch the state
    // to 2, so baskets found later in that same frame no longer score.
    DrawTime();
    DrawScore();

    if (m_bX2) DrawPicture(m_pBmpX2, 210, 12);
    if (m_bX3) DrawPicture(m_pBmpX3, 274, 12);
    if (m_bShowWow) DrawShowLittleBp(54, 180, m_pBmpWow, m_bShowWow, m_nWowFrames);
    if (m_bShowYehaa) DrawShowLittleBp(54, 180, m_pBmpYehaa, m_bShowYehaa, m_nYehaaFrames);
    if (m_bShowClean) DrawShowLittleBp(54, 90, m_pBmpClean, m_bShowClean, m_nCleanFrames);

    // Move and collide every ball; removals shift later balls down, so j stays on a removal.
    int j = 0;
    while (j < n) {
        BOB* ball = static_cast<BOB*>(m_ballList.GetAt(j));
        // The previous centre has to be saved before the move: the swept tests follow the path
        // from it to the new centre, so a fast ball cannot jump over a thin edge.
        ball->user_floats[1] = ball->x;
        ball->user_floats[2] = ball->y;
        ball->x += ball->vel_x;
        ball->y += ball->vel_y;

        // The tests run in turn, each on the position and velocity the contact before it left.
        if (Compute_Collisions3(ball, kRimFront.x1, kRimFront.y1, kRimFront.x2, kRimFront.y2)) {
            ball->user_ints[kTouchedHoop] = 1;
            m_audioPlay.AudioPlayerPlay(m_audioPlay.pPlayer1);
        }

        bool onBoard = false;
        // Neighbouring edges share corners, so stopping at the first contact keeps one corner hit
        // from being answered twice.
        for (const Segment& edge : kBoardEdges) {
            if (Compute_Collisions3(ball, edge.x1, edge.y1, edge.x2, edge.y2)) {
                onBoard = true;
                break;
            }
        }
        if (onBoard) {
            ball->user_count1++;
            if (ball->user_count1 > kBoardContactLimit) {  // stuck on the board
                // Deletes the ball, hence the continue. CheckX3 is not called on this path, so the
                // bonus stays as it is.
                m_ballList.RemoveAt(j, true);
                n--;
                continue;
            }
            ball->user_ints[kTouchedHoop] = 1;
            m_audioPlay.AudioPlayerPlay(m_audioPlay.pPlayer1);
        }

        if (Compute_Collisions3(ball, kLeftWall.x1, kLeftWall.y1, kLeftWall.x2, kLeftWall.y2)) {
            // Touching the wall or the floor cancels a half-finished basket; the ball must pass
            // the upper point again.
            ball->user_ints[kPassedUpper] = 0;
            ball->user_ints[kPassedLower] = 0;
        }

        if (Compute_Collisions3(ball, kFloor.x1, kFloor.y1, kFloor.x2, kFloor.y2)) {
            ball->user_ints[kPassedUpper] = 0;
            ball->user_ints[kPassedLower] = 0;
            ball->user_count2++;
            if (ball->user_count2 > kFloorContactLimit) {
                // Has to precede the removal, which deletes the ball whose shot number it reads.
                CheckX3(ball);
                m_ballList.RemoveAt(j, true);
                n--;
                continue;
            }
        }

        // Starting at j + 1 tests each pair once: with three balls 0-1, 0-2 and 1-2. Ball k has
        // not made its own move for this frame yet.
        for (int k = j + 1; k < n; k++) Compute_Collisions(ball, static_cast<BOB*>(m_ballList.GetAt(k)));

        // Gravity acts after the move: without a contact, a ball with vel_y -10 rises 10 pixels in
        // this frame and 9 in the next.
        ball->vel_y += 1.0f;

        if (OffTheField(ball)) {
            CheckX3(ball);
            m_ballList.RemoveAt(j, true);
            n--;
        } else {
            j++;
        }
    }

    // Draw every ball and find the ones that have just dropped through the hoop.
    for (int i = 0; i < m_ballList.GetCount(); i++) {
        BOB* ball = static_cast<BOB*>(m_ballList.GetAt(i));
        if (ball->y >= 0.0f) Draw_BOB2(ball, nullptr);

        // x and y are the centre, while the hoop test needs the top left corner. It uses the
        // ball's bounding box, not its circle.
        int left = static_cast<int>(ball->x - static_cast<float>(ball->width / 2));
        int top = static_cast<int>(ball->y - static_cast<float>(ball->height / 2));
        if (PtInRect(kUpperBasketX, kUpperBasketY, left, top, ball->width, ball->height)) {
            ball->user_ints[kPassedUpper] = 1;
            ball->user_ints[kPassedLower] = 0;
        }
        // The lower point counts only after the upper one, so a ball that reaches just the lower
        // point gets nothing.
        if (PtInRect(kLowerBasketX, kLowerBasketY, left, top, ball->width, ball->height) &&
            ball->user_ints[kPassedUpper]) {
            ball->user_ints[kPassedLower] = 1;
        }
        if (!(ball->user_ints[kPassedUpper] && ball->user_ints[kPassedLower])) continue;

        ball->user_ints[kPassedUpper] = 0;
        ball->user_ints[kPassedLower] = 0;
        if (m_nGameState == 1) {
            // Read before CheckX2 runs, so the basket that earns a bonus is still paid at the old
            // rate. A 75-point shot brings 75, then 150 under X2 and 225 under X3; m_bX2 stays on
            // under X3, so X3 is tested first.
            int multiplier = m_bX3 ? 3 : (m_bX2 ? 2 : 1);
            m_nScore += ball->user_ints[kPoints] * multiplier;
            CheckX2(ball);
        }
        if (ball->user_ints[kTouchedHoop]) {
            m_audioPlay.AudioPlayerPlay(m_audioPlay.pPlayer2);
        } else {
            m_bShowClean = true;
            // Lowering the elapsed time lengthens the round, even past 90 seconds: at 2000 ms
            // elapsed it becomes -6000, which leaves 96000 ms.
            if (m_nGameState == 1) m_llElapsed -= kCleanBasketBonusMs;
            m_audioPlay.AudioPlayerPlay(m_audioPlay.pPlayer3);
        }
    }

    Draw_BOB2(&m_bobBallStart, nullptr);
    // Painted after the balls, so they appear to drop behind the front of the hoop.
    DrawPicture(m_pBmpBasket, 94, 186);
    if (m_bAiming) DrawCurve();
}

// X2 needs two baskets from neighbouring shots, in either order since balls may overtake each
// other: after shot 5, both 4 and 6 qualify. While X2 is on, only the shot numbered m_nBonusShot
// raises it to X3, and each such basket moves that number up to the current shot count.
void SwishmoGame::CheckX2(BOB* ball) {
    int shot = ball->user_ints[kShotNumber];
    if (!m_bX2) {
        int gap = shot - m_nLastScoredShot;
        if (gap == 1 || gap == -1) {
            m_bShowWow = true;
            m_bX2 = true;
            m_nBonusShot = m_nShotCount;
        }
        m_nLastScoredShot = shot;
    } else if (shot == m_nBonusShot) {
        m_bShowYehaa = true;
        m_nBonusShot = m_nShotCount;
        // Both pop-ups are drawn at (54, 180), so the older one has to go.
        m_bShowWow = false;
        m_bX3 = true;
        m_audioPlay.AudioPlayerPlay(m_audioPlay.pPlayer4);
    }
}

// With m_nBonusShot at 8, balls 7 and 8 may leave without effect, but ball 9 leaving ends both
// bonuses.
void SwishmoGame::CheckX3(BOB* ball) {
    if (ball->user_ints[kShotNumber] - m_nBonusShot > 0) {
        m_bX3 = false;
        m_bX2 = false;
    }
}

// Makes the picture pulse: of every ten frames six show it at full size and four show it 8 pixels
// smaller, shifted by 4 to stay centred. After 61 draws it clears the caller's flag and rewinds
// the counter for the next showing.
void SwishmoGame::DrawShowLittleBp(int x, int y, Host::Graphics::Bitmap* picture, bool& showing, int& frames) {
    if (frames % 10 > 5) {
        DrawPictureScaled(picture, x + 4, y + 4, WidthOf(picture) - 8, HeightOf(picture) - 8);
    } else {
        DrawPicture(picture, x, y);
    }
    frames++;
    if (frames > kPopupLastFrame) {
        frames = 0;
        showing = false;
    }
}

void SwishmoGame::DrawCurve() {
    if (pDestCanvas) pDestCanvas->SetLineWidth(2);

    float bx = m_bobBallStart.x;
    float by = m_bobBallStart.y;
    AimSolution aim = SolveAim(static_cast<float>(m_bobBallStart.user_ints[0]),
                               static_cast<float>(m_bobBallStart.user_ints[1]), bx, by);

    switch (aim.kind) {
        case AimKind::Forward:
        case AimKind::PullBack: {
            // Flight under gravity 1 from the ball to the top of the arc, one segment per frame.
            float top = aim.velY < 0.0f ? -aim.velY : aim.velY;
            float px = bx, py = by;
            int t = 1;
            // Under gravity 1 the rise lasts as many frames as the upward speed. With velY -12.5
            // the loop ends at t = 12, at a height of by - 150 + 72 = by - 78.
            for (; static_cast<float>(t) <= top; t++) {
                float ft = static_cast<float>(t);
                float x = bx + aim.velX * ft;
                float y = static_cast<float>(static_cast<double>(by + aim.velY * ft) +
                                             static_cast<double>(t) * 0.5 * static_cast<double>(t));
                if (pDestCanvas) {
                    pDestCanvas->DrawLine(Host::Graphics::Point(static_cast<int>(px), static_cast<int>(py)),
                                          Host::Graphics::Point(static_cast<int>(x), static_cast<int>(y)));
                }
                px = x;
                py = y;
            }
            if (t == 1) {  // less than one frame of rise: no line, the marker goes to P(1)
                px = bx + aim.velX;
                py = static_cast<float>(static_cast<double>(by + aim.velY) + 0.5);
            }
            // The marker sits on the last computed point, so it meets the end of the line.
            m_bobTarget.x = px;
            m_bobTarget.y = py;
            break;
        }
        case AimKind::PullBackTooLong:
            m_bobTarget.x = aim.aimX;
            m_bobTarget.y = aim.aimY;
            break;
        case AimKind::None:
            m_bobTarget.x = static_cast<float>(m_bobBallStart.user_ints[0]);
            m_bobTarget.y = static_cast<float>(m_bobBallStart.user_ints[1]);
            break;
    }

    // Hides the marker once its centre is off the 800 by 480 screen; the line is drawn regardless.
    if (m_bobTarget.x >= 0.0f && m_bobTarget.x <= 800.0f && m_bobTarget.y >= 0.0f && m_bobTarget.y <= 480.0f) {
        Draw_BOB2(&m_bobTarget, nullptr);
    }
}
