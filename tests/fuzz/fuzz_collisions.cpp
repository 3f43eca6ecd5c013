// Fuzzes the ball physics of SwishmoGame with finite inputs in the ranges a round produces: positions
// within a few thousand pixels, velocities within +-100, widths 2..64, masses 1..100. Coordinates lie
// on a 1/8-pixel grid so that coinciding points (the zero divisors) come up often. For every routine:
// finite in, finite out; "no contact" leaves the balls alone; a contact never adds speed, leaves the
// ball at its separation distance, and the two-ball response keeps the momentum.

#include <cmath>

#include "FuzzSupport.h"
#include "game/SwishmoGame.h"

namespace {

// A grid coordinate within +-range pixels.
float Coordinate(FuzzedDataProvider& in, int range) {
    return static_cast<float>(in.ConsumeIntegralInRange<int>(-8 * range, 8 * range)) / 8.0f;
}

// Near the given value (so that contacts happen), or anywhere within the field's few thousand pixels.
float CoordinateNear(FuzzedDataProvider& in, float around) {
    if (in.ConsumeBool()) return around + Coordinate(in, 80);
    return Coordinate(in, 4000);
}

struct BallState {
    float x, y, vx, vy, qx, qy;
};

BallState StateOf(const BOB& b) { return BallState{b.x, b.y, b.vel_x, b.vel_y, b.user_floats[1], b.user_floats[2]}; }

bool Same(const BallState& a, const BallState& b) {
    return a.x == b.x && a.y == b.y && a.vx == b.vx && a.vy == b.vy && a.qx == b.qx && a.qy == b.qy;
}

void ExpectFinite(const BOB& b, const char* routine, const BallState& before) {
    FUZZ_CHECK(std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.vel_x) && std::isfinite(b.vel_y),
               "%s turned the ball at (%g, %g) v (%g, %g) prev (%g, %g) into (%g, %g) v (%g, %g)", routine, before.x,
               before.y, before.vx, before.vy, before.qx, before.qy, b.x, b.y, b.vel_x, b.vel_y);
}

// Tolerances for float arithmetic on values of a few thousand.
bool NotFaster(float vx, float vy, const BallState& before) {
    double after = std::hypot(static_cast<double>(vx), static_cast<double>(vy));
    double was = std::hypot(static_cast<double>(before.vx), static_cast<double>(before.vy));
    return after <= was * (1.0 + 1e-5) + 1e-4;
}

// A ball with its previous centre somewhere within 100 pixels of its centre (a round's obstacle tests
// see a centre already moved back by earlier responses, so the two need not differ by the velocity).
void MakeBall(FuzzedDataProvider& in, BOB& ball, float aroundX, float aroundY) {
    ball.width = in.ConsumeIntegralInRange<int>(2, 64);
    ball.height = ball.width;
    ball.x = CoordinateNear(in, aroundX);
    ball.y = CoordinateNear(in, aroundY);
    ball.vel_x = Coordinate(in, 100);
    ball.vel_y = Coordinate(in, 100);
    ball.user_floats[0] = static_cast<float>(in.ConsumeIntegralInRange<int>(8, 800)) / 8.0f;
    if (in.ConsumeBool()) {
        ball.user_floats[1] = ball.x - ball.vel_x;
        ball.user_floats[2] = ball.y - ball.vel_y;
    } else {
        ball.user_floats[1] = ball.x + Coordinate(in, 100);
        ball.user_floats[2] = ball.y + Coordinate(in, 100);
    }
}

void FuzzSegmentTest(SwishmoGame& game, FuzzedDataProvider& in, int which) {
    BOB ball;
    const float x1 = Coordinate(in, 4000), y1 = Coordinate(in, 4000);
    float x2 = CoordinateNear(in, x1), y2 = CoordinateNear(in, y1);
    if (in.ConsumeBool()) {  // a single-point obstacle such as the rim's front
        x2 = x1;
        y2 = y1;
    }
    MakeBall(in, ball, (x1 + x2) / 2.0f, (y1 + y2) / 2.0f);
    const BallState before = StateOf(ball);

    const char* names[] = {"Compute_Collisions3", "Compute_Collisions22", "Compute_Collisions2"};
    int hit = which == 0   ? game.Compute_Collisions3(&ball, x1, y1, x2, y2)
              : which == 1 ? game.Compute_Collisions22(&ball, x1, y1, x2, y2)
                           : game.Compute_Collisions2(&ball, x1, y1, x2, y2);
    FUZZ_CHECK(hit == 0 || hit == 1, "%s returned %d", names[which], hit);
    ExpectFinite(ball, names[which], before);
    FUZZ_CHECK(ball.user_floats[1] == before.qx && ball.user_floats[2] == before.qy,
               "%s changed the previous centre", names[which]);
    if (!hit) {
        // Compute_Collisions3 may have moved the ball back from a crossing; its velocity stays.
        bool untouched = which == 0 ? (ball.vel_x == before.vx && ball.vel_y == before.vy) : Same(StateOf(ball), before);
        FUZZ_CHECK(untouched, "%s reported no contact with (%g, %g)-(%g, %g) but changed the ball at (%g, %g) v (%g, %g)",
                   names[which], x1, y1, x2, y2, before.x, before.y, before.vx, before.vy);
    } else {
        FUZZ_CHECK(NotFaster(ball.vel_x, ball.vel_y, before), "%s sped the ball up from (%g, %g) to (%g, %g)",
                   names[which], before.vx, before.vy, ball.vel_x, ball.vel_y);
    }
}

void FuzzContact(SwishmoGame& game, FuzzedDataProvider& in) {
    BOB ball;
    const float px = Coordinate(in, 4000), py = Coordinate(in, 4000);
    float cx = CoordinateNear(in, px), cy = CoordinateNear(in, py);
    if (in.ConsumeBool()) {  // the centre on the contact point: pushed back against the velocity
        cx = px;
        cy = py;
    }
    MakeBall(in, ball, cx, cy);
    const BallState before = StateOf(ball);
    const float r = static_cast<float>(ball.width / 2);

    int hit = game.Compute_Collisions(&ball, cx, cy, px, py);
    FUZZ_CHECK(hit == 0 || hit == 1, "contact response returned %d", hit);
    ExpectFinite(ball, "the contact response", before);
    if (!hit) {
        FUZZ_CHECK(Same(StateOf(ball), before), "the contact response reported no contact but changed the ball");
        return;
    }
    FUZZ_CHECK(NotFaster(ball.vel_x, ball.vel_y, before), "the contact response sped the ball up from (%g, %g) to (%g, %g)",
               before.vx, before.vy, ball.vel_x, ball.vel_y);
    double separation = std::hypot(static_cast<double>(ball.x - px), static_cast<double>(ball.y - py));
    FUZZ_CHECK(std::fabs(separation - (r + 2.0)) <= 1e-3 * (r + 2.0) + 1e-3 * std::fabs(px) + 1e-3 * std::fabs(py) + 0.01,
               "centre (%g, %g) with contact (%g, %g), radius %g: the ball ends %.4f from the contact, not %g", cx, cy,
               px, py, r, separation, r + 2.0);
}

void FuzzTwoBalls(SwishmoGame& game, FuzzedDataProvider& in) {
    BOB a, b;
    MakeBall(in, a, 0.0f, 0.0f);
    MakeBall(in, b, a.x, a.y);
    if (in.ConsumeBool()) {  // both on one centre
        b.x = a.x;
        b.y = a.y;
    }
    const BallState beforeA = StateOf(a), beforeB = StateOf(b);
    const double massA = a.user_floats[0], massB = b.user_floats[0];

    int hit = game.Compute_Collisions(&a, &b);
    FUZZ_CHECK(hit == 0 || hit == 1, "two-ball response returned %d", hit);
    ExpectFinite(a, "the two-ball response (ball A)", beforeA);
    ExpectFinite(b, "the two-ball response (ball B)", beforeB);
    FUZZ_CHECK(b.x == beforeB.x && b.y == beforeB.y, "the two-ball response moved ball B");
    if (!hit) {
        FUZZ_CHECK(Same(StateOf(a), beforeA) && Same(StateOf(b), beforeB),
                   "the two-ball response reported no contact but changed a ball");
        return;
    }
    // Momentum is kept: the tangential parts are untouched and the normal exchange conserves it.
    double px0 = massA * beforeA.vx + massB * beforeB.vx, py0 = massA * beforeA.vy + massB * beforeB.vy;
    double px1 = massA * a.vel_x + massB * b.vel_x, py1 = massA * a.vel_y + massB * b.vel_y;
    double scale = (massA + massB) * (std::hypot(beforeA.vx, beforeA.vy) + std::hypot(beforeB.vx, beforeB.vy)) + 1.0;
    FUZZ_CHECK(std::fabs(px1 - px0) <= 1e-4 * scale && std::fabs(py1 - py0) <= 1e-4 * scale,
               "momentum (%g, %g) became (%g, %g)", px0, py0, px1, py1);
}

// A ball in flight through the round update's obstacles for up to 200 updates, as the round moves it.
void FuzzFlight(SwishmoGame& game, FuzzedDataProvider& in) {
    struct Segment {
        float x1, y1, x2, y2;
    };
    const Segment obstacles[] = {
        {136.0f, 186.0f, 136.0f, 186.0f},                                   // rim front
        {94.0f, 114.0f, 94.0f, 195.0f},   {60.0f, 103.0f, 94.0f, 114.0f},   // board front, top
        {60.0f, 103.0f, 60.0f, 192.0f},   {60.0f, 192.0f, 94.0f, 195.0f},   // board back, bottom
        {0.0f, 0.0f, 0.0f, 404.0f},       {0.0f, 404.0f, 800.0f, 404.0f},   // left wall, floor
    };
    BOB ball;
    MakeBall(in, ball, 110.0f, 160.0f);
    ball.width = ball.height = in.ConsumeBool() ? 32 : ball.width;
    for (int update = 0; update < 200 && in.remaining_bytes() > 0; update++) {
        const BallState before = StateOf(ball);
        ball.user_floats[1] = ball.x;
        ball.user_floats[2] = ball.y;
        ball.x += ball.vel_x;
        ball.y += ball.vel_y;
        for (const Segment& s : obstacles) game.Compute_Collisions3(&ball, s.x1, s.y1, s.x2, s.y2);
        ball.vel_y += 1.0f;
        ExpectFinite(ball, "a flight through the field", before);
        if (ball.x <= -4000.0f || ball.x >= 4000.0f || ball.y >= 4000.0f || ball.y <= -4000.0f) break;
        // Now and then a nudge, as another ball would give.
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
            ball.vel_x += Coordinate(in, 10);
            ball.vel_y += Coordinate(in, 10);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SwishmoGame* game = new SwishmoGame();  // the routines read no member data
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
        case 1:
        case 2:
            FuzzSegmentTest(*game, in, in.ConsumeIntegralInRange<int>(0, 2));
            break;
        case 3:
            FuzzContact(*game, in);
            break;
        case 4:
            FuzzTwoBalls(*game, in);
            break;
        default:
            FuzzFlight(*game, in);
            break;
    }
    return 0;
}
