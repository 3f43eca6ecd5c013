// Ball physics of SwishmoGame: segment intersection and point-to-segment distance, the contact
// response, the ball-pair response and the swept segment tests the round update calls. Pure functions
// of their arguments and of the balls handed to them; no member data is read.

#include <cmath>

#include "game/SwishmoGame.h"

namespace {

// The normal velocity keeps this share of its size and changes sign.
const double kRestitution = 0.6;
const double kOnePlusRestitution = 1.6;
// A response leaves the ball this far beyond touching distance.
const float kSeparationMargin = 2.0f;
// The swept end test restarts the contact this far before the entry point.
const float kEntryStepBack = 1.0f;

// Distances: the sum of the squares in float, the root in double.
float SumOfSquares(float dx, float dy) { return dx * dx + dy * dy; }

double UnroundedLength(float dx, float dy) { return std::sqrt(static_cast<double>(SumOfSquares(dx, dy))); }

float Length(float dx, float dy) { return static_cast<float>(UnroundedLength(dx, dy)); }

// A scale factor: float numerator over the unrounded root, divided in double, rounded to float.
float ScaleFactor(float numerator, double root) { return static_cast<float>(numerator / root); }

// Not-a-number fails both comparisons, so a quotient that is not a number is never in range.
bool InUnitRange(float t) { return t >= 0.0f && t <= 1.0f; }

bool AreFinite(float a, float b, float c, float d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

float RadiusOf(const BOB* ball) { return static_cast<float>(ball->width / 2); }

// Squared reach of the swept end test; larger than the squared radius for an odd width.
float SquaredReachOf(const BOB* ball) { return static_cast<float>((ball->width * ball->width) / 4); }

float NormalSpeed(float vx, float vy, float nx, float ny) { return vy * ny + vx * nx; }

float TangentSpeed(float vx, float vy, float nx, float ny) { return vy * nx - vx * ny; }

// Velocity x and y from its tangent (along (-ny, nx)) and normal components.
float VelocityX(float vt, float vn, float nx, float ny) { return vt * -ny + vn * nx; }

float VelocityY(float vt, float vn, float nx, float ny) { return vt * nx + vn * ny; }

void PlaceBall(BOB* ball, float x, float y, float vx, float vy) {
    ball->x = x;
    ball->y = y;
    ball->vel_x = vx;
    ball->vel_y = vy;
}

// End E of an obstacle against the ball's path from its previous centre Q to its centre C: when the
// closest approach to E happened during this update and was within reach, the contact response is
// applied from where the centre entered reach of E (stepped back 1 pixel), or from Q when the ball
// was already within reach at the start. Returns the response's result, 0 when not examined.
int RespondToEndPassedOnPath(SwishmoGame& game, BOB* ball, float ex, float ey) {
    const float qx = ball->user_floats[1];
    const float qy = ball->user_floats[2];
    const float cx = ball->x;
    const float cy = ball->y;
    float fx, fy, t;
    float d = game.Compute_PointToLine(ex, ey, qx, qy, cx, cy, fx, fy, t);
    if (!(d <= RadiusOf(ball) && InUnitRange(t))) return 0;

    // Rounding at the very edge of reach can make the radicand negative: no entry point, no contact
    // (the response's own distance test would refuse the not-a-number centre the same way).
    float radicand = SquaredReachOf(ball) - SumOfSquares(ex - fx, ey - fy);
    if (radicand < 0.0f) return 0;
    float h = static_cast<float>(std::sqrt(static_cast<double>(radicand)));

    float fromX, fromY;
    if (h > Length(fx - qx, fy - qy)) {
        fromX = qx;
        fromY = qy;
    } else {
        double pathLength = UnroundedLength(qx - cx, qy - cy);
        // A ball that has not moved has no path to step back along.
        if (!(pathLength > 0.0)) return 0;
        float k = ScaleFactor(h - kEntryStepBack, pathLength);
        fromX = fx + k * (qx - cx);
        fromY = fy + k * (qy - cy);
    }
    return game.Compute_Collisions(ball, fromX, fromY, ex, ey);
}

// Compute_Collisions2's end test: the response from Q then from C when the closest approach to E lies
// outside this update, else from the path point nearest to E.
int RespondToEndNearPath(SwishmoGame& game, BOB* ball, float ex, float ey) {
    const float qx = ball->user_floats[1];
    const float qy = ball->user_floats[2];
    float fx, fy, t;
    game.Compute_PointToLine(ex, ey, qx, qy, ball->x, ball->y, fx, fy, t);
    if (InUnitRange(t)) return game.Compute_Collisions(ball, fx, fy, ex, ey);
    if (game.Compute_Collisions(ball, qx, qy, ex, ey)) return 1;
    return game.Compute_Collisions(ball, ball->x, ball->y, ex, ey);
}

}  // namespace

int SwishmoGame::Compute_LineToLine(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                                    float y4, float& ix, float& iy) {
    float d1x = x2 - x1;
    float d1y = y2 - y1;
    float d2x = x4 - x3;
    float d2y = y4 - y3;
    // Zero for parallel, collinear or zero-length segments: the quotients are then infinite or not a
    // number and fail the range tests.
    float den = d1x * d2y - d2x * d1y;
    float ub = (d1x * (y1 - y3) - d1y * (x1 - x3)) / den;
    if (!InUnitRange(ub)) return 0;
    float ua = (d2x * (y1 - y3) - d2y * (x1 - x3)) / den;
    if (!InUnitRange(ua)) return 0;
    ix = x1 + ua * d1x;
    iy = y1 + ua * d1y;
    return 1;
}

float SwishmoGame::Compute_PointToLine(float px, float py, float ax, float ay, float bx, float by, float& cx,
                                       float& cy, float& t) {
    if (ax == bx && ay == by) {
        t = 0.0f;
        cx = ax;
        cy = ay;
        return Length(px - ax, py - ay);
    }
    if ((by - ay) * (bx - px) == (by - py) * (bx - ax)) {
        // P on the line through A and B: the nearest point of the segment is P itself or an end.
        t = (bx == ax) ? (py - ay) / (by - ay) : (px - ax) / (bx - ax);
        if (InUnitRange(t)) {
            cx = px;
            cy = py;
            return 0.0f;
        }
        if (t < 0.0f) {
            cx = ax;
            cy = ay;
            t = 0.0f;
            return Length(px - ax, py - ay);
        }
        cx = bx;
        cy = by;
        t = 1.0f;
        return Length(px - bx, py - by);
    }
    // Foot of the perpendicular on the infinite line; t is left unclamped for the caller to test.
    float dx = bx - ax;
    float dy = by - ay;
    if (dy == 0.0f) {
        cx = px;
        cy = by;
        t = (px - ax) / dx;
    } else if (dx == 0.0f) {
        cx = bx;
        cy = py;
        t = (py - ay) / dy;
    } else {
        float m = dx / dy;
        t = (m * px - m * ax + py - ay) / (dy + dx * m);
        cx = ax + t * dx;
        cy = ay + dy * t;
    }
    return Length(px - cx, py - cy);
}

int SwishmoGame::Compute_Collisions(BOB* ball, float x1, float y1, float x2, float y2) {
    if (x1 == x2 && y1 == y2) {
        // No direction to push along: take the centre one pixel back against the velocity.
        float speed = Length(ball->vel_x, ball->vel_y);
        if (!(speed > 0.0f)) return 0;
        x1 = x1 - ball->vel_x / speed;
        y1 = y1 - ball->vel_y / speed;
    }
    const float r = RadiusOf(ball);
    float dx = x2 - x1;
    float dy = y2 - y1;
    double root = UnroundedLength(dx, dy);
    float dist = static_cast<float>(root);
    if (!(dist <= r)) return 0;
    // The step back can round to nothing far from the origin: still no direction.
    if (!(dist > 0.0f)) return 0;

    float nx = dx / dist;
    float ny = dy / dist;
    float vn = NormalSpeed(ball->vel_x, ball->vel_y, nx, ny);
    float vt = TangentSpeed(ball->vel_x, ball->vel_y, nx, ny);
    float vnAfter = static_cast<float>(-static_cast<double>(vn) * kRestitution);

    float k = ScaleFactor(r + kSeparationMargin, root);
    float newX = x2 + k * (x1 - x2);
    float newY = y2 + k * (y1 - y2);
    float newVx = VelocityX(vt, vnAfter, nx, ny);
    float newVy = VelocityY(vt, vnAfter, nx, ny);
    if (!AreFinite(newX, newY, newVx, newVy)) return 0;
    PlaceBall(ball, newX, newY, newVx, newVy);
    return 1;
}

int SwishmoGame::Compute_Collisions(BOB* ballA, BOB* ballB) {
    const float reach = static_cast<float>(ballA->width / 2 + ballB->width / 2);
    float dx = ballB->x - ballA->x;
    float dy = ballB->y - ballA->y;
    double root = UnroundedLength(dx, dy);
    float dist = static_cast<float>(root);
    if (!(dist <= reach)) return 0;
    // Two balls on the same centre have no line between them.
    if (!(dist > 0.0f)) return 0;

    float nx = dx / dist;
    float ny = dy / dist;
    float vnA = NormalSpeed(ballA->vel_x, ballA->vel_y, nx, ny);
    float vtA = TangentSpeed(ballA->vel_x, ballA->vel_y, nx, ny);
    float vnB = NormalSpeed(ballB->vel_x, ballB->vel_y, nx, ny);
    float vtB = TangentSpeed(ballB->vel_x, ballB->vel_y, nx, ny);

    // Momentum along the normal is kept; the relative normal speed keeps the restitution share.
    const float massA = ballA->user_floats[0];
    const float massB = ballB->user_floats[0];
    double keepA = static_cast<double>(massA) - kRestitution * massB;
    double keepB = static_cast<double>(massB) - kRestitution * massA;
    float momentumA = massA * vnA;
    float momentumB = massB * vnB;
    float massSum = massA + massB;
    float vnAAfter = static_cast<float>((keepA * vnA + kOnePlusRestitution * momentumB) / massSum);
    float vnBAfter = static_cast<float>((keepB * vnB + kOnePlusRestitution * momentumA) / massSum);

    // Only A is moved, out along the line from B's centre.
    float k = ScaleFactor(static_cast<float>(ballA->width + 2), root);
    float newAx = ballB->x + k * (ballA->x - ballB->x);
    float newAy = ballB->y + k * (ballA->y - ballB->y);
    float newAvx = VelocityX(vtA, vnAAfter, nx, ny);
    float newAvy = VelocityY(vtA, vnAAfter, nx, ny);
    float newBvx = VelocityX(vtB, vnBAfter, nx, ny);
    float newBvy = VelocityY(vtB, vnBAfter, nx, ny);
    if (!AreFinite(newAx, newAy, newAvx, newAvy) || !AreFinite(newBvx, newBvy, 0.0f, 0.0f)) return 0;
    PlaceBall(ballA, newAx, newAy, newAvx, newAvy);
    ballB->vel_x = newBvx;
    ballB->vel_y = newBvy;
    return 1;
}

int SwishmoGame::Compute_Collisions22(BOB* ball, float x1, float y1, float x2, float y2) {
    float fx, fy, t;
    Compute_PointToLine(ball->x, ball->y, x1, y1, x2, y2, fx, fy, t);
    bool isSinglePoint = x1 == x2 && y1 == y2;
    if (InUnitRange(t) && !isSinglePoint) return Compute_Collisions(ball, ball->x, ball->y, fx, fy);
    if (RespondToEndPassedOnPath(*this, ball, x1, y1)) return 1;
    if (RespondToEndPassedOnPath(*this, ball, x2, y2)) return 1;
    return 0;
}

int SwishmoGame::Compute_Collisions3(BOB* ball, float x1, float y1, float x2, float y2) {
    const float qx = ball->user_floats[1];
    const float qy = ball->user_floats[2];
    float ix, iy;
    if (Compute_LineToLine(ball->x, ball->y, qx, qy, x1, y1, x2, y2, ix, iy)) {
        // The path crossed the obstacle: take the ball back to radius distance on its own side.
        double backToPrevious = UnroundedLength(qx - ix, qy - iy);
        // Crossing at the previous centre leaves no side to put it back on.
        if (!(backToPrevious > 0.0)) return 0;
        float k = ScaleFactor(RadiusOf(ball), backToPrevious);
        float newX = ix + k * (qx - ix);
        float newY = iy + k * (qy - iy);
        if (!AreFinite(newX, newY, 0.0f, 0.0f)) return 0;
        ball->x = newX;
        ball->y = newY;
    }
    return Compute_Collisions22(ball, x1, y1, x2, y2);
}

int SwishmoGame::Compute_Collisions2(BOB* ball, float x1, float y1, float x2, float y2) {
    float fx, fy, t;
    Compute_PointToLine(ball->x, ball->y, x1, y1, x2, y2, fx, fy, t);
    if (InUnitRange(t)) return Compute_Collisions(ball, ball->x, ball->y, fx, fy);
    if (RespondToEndNearPath(*this, ball, x1, y1)) return 1;
    return RespondToEndNearPath(*this, ball, x2, y2);
}
