// Support for the ball physics tests: a game object to call the physics members on, balls set up as
// the round update leaves them, and bit-exact comparison of a ball's position and velocity.
// Depends on game/SwishmoGame.h and gfxlib (BOB, Create_BOB).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "game/SwishmoGame.h"
#include "gfxlib.h"

namespace physicstest {

const int kBallWidth = 32;  // r = 16, q = 256
const float kBallMass = 10.0f;

inline uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

/// Position and velocity of a ball: what a response may change.
struct Motion {
    float x, y, vx, vy;
};

inline Motion MotionOf(const BOB& ball) { return {ball.x, ball.y, ball.vel_x, ball.vel_y}; }

/// Bit for bit, so that -0 and +0 differ and not-a-number never matches.
inline ::testing::AssertionResult SameBits(const Motion& expected, const Motion& actual) {
    if (Bits(expected.x) == Bits(actual.x) && Bits(expected.y) == Bits(actual.y) &&
        Bits(expected.vx) == Bits(actual.vx) && Bits(expected.vy) == Bits(actual.vy))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << expected.x << ", " << expected.y << ") vel ("
                                         << expected.vx << ", " << expected.vy << "), got (" << actual.x
                                         << ", " << actual.y << ") vel (" << actual.vx << ", " << actual.vy
                                         << ")";
}

/// A ball at rest in the round update's sense: centre (x, y), previous centre the same, mass 10.
inline void SetUpBall(BOB& ball, float x, float y, float vx, float vy, int width = kBallWidth) {
    Create_BOB(&ball, 0, 0, width, width, 1, BOB_SINGLE_FRAME | BOB_VISIBLE | BOB_BOUNCE, 0, 0, 8);
    ball.x = x;
    ball.y = y;
    ball.vel_x = vx;
    ball.vel_y = vy;
    ball.user_floats[0] = kBallMass;
    ball.user_floats[1] = x;
    ball.user_floats[2] = y;
}

/// The round update's move: remember the centre, then add the velocity.
inline void MoveBall(BOB& ball) {
    ball.user_floats[1] = ball.x;
    ball.user_floats[2] = ball.y;
    ball.x += ball.vel_x;
    ball.y += ball.vel_y;
}

/// A game object on the heap whose physics members the tests call.
class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override { game = std::make_unique<SwishmoGame>(); }
    void TearDown() override { game.reset(); }

    std::unique_ptr<SwishmoGame> game;
};

}  // namespace physicstest
