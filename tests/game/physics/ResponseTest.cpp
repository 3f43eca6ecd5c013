// Contact response, ball pairs and the swept segment tests: exact results where the float arithmetic
// gives round numbers, geometric checks where it does not, and the inputs that have no direction.

#include <cmath>
#include <limits>

#include "PhysicsTestSupport.h"

namespace physicstest {
namespace {

// Field obstacles as the round update passes them.
struct Segment {
    float x1, y1, x2, y2;
};
const Segment kFloor = {0, 404, 800, 404};
const Segment kBoardFront = {94, 114, 94, 195};
const Segment kRim = {136, 186, 136, 186};

// Where a contact response must leave a ball: 18 pixels (r + 2) from the contact point on the line
// from it through the centre the response judged from, worked out independently in double.
void ExpectPutBackFrom(const BOB& ball, double fromX, double fromY, double contactX, double contactY) {
    double length = std::hypot(fromX - contactX, fromY - contactY);
    EXPECT_NEAR(contactX + 18.0 * (fromX - contactX) / length, ball.x, 1e-3);
    EXPECT_NEAR(contactY + 18.0 * (fromY - contactY) / length, ball.y, 1e-3);
}

// The velocity after a contact whose normal points from the centre to the contact point: the
// tangential part kept, the normal part reversed and scaled by 0.6.
void ExpectReflected(const BOB& ball, double vx, double vy, double nx, double ny) {
    double vn = vx * nx + vy * ny;
    EXPECT_NEAR(vx - 1.6 * vn * nx, ball.vel_x, 1e-4);
    EXPECT_NEAR(vy - 1.6 * vn * ny, ball.vel_y, 1e-4);
}

// ---------------------------------------------------------------------------------------------------
// The obstacle test the round update calls, on exact examples
// ---------------------------------------------------------------------------------------------------

struct ObstacleCase {
    const char* name;
    float x, y, vx, vy;  // before the update's move
    Segment obstacle;
    int result;
    Motion after;
};

// A zero component that the response forms as a product with a negative factor comes out as -0.
const float kNegativeZero = -0.0f;

const ObstacleCase kObstacleCases[] = {
    // The crossing puts it back to (400, 388); the foot is then 16 away: contact.
    {"floor bounce", 400, 380, 0, 30, kFloor, 1, {400, 386, kNegativeZero, -18}},
    // Would jump over the board's front edge to (70, 150); put back to (110, 150) first.
    {"fast ball stopped by the board", 110, 150, -40, 0, kBoardFront, 1, {112, 150, 24, kNegativeZero}},
    // Moves to (144, 174), 14.4 from the rim, but its closest approach still lies ahead.
    {"rim ahead on the path", 150, 170, -6, 4, kRim, 0, {144, 174, -6, 4}},
    // Passes 15.996 from the rim: the centre taken 1 pixel before the entry point is out of reach.
    {"shallow graze of the rim", 170, 201.996f, -60, 0, kRim, 0, {110, 201.996f, -60, 0}},
    // The path runs through the rim point: no crossing (zero length), the end test finds it
    // within reach from the start and pushes from the previous centre (150, 186).
    {"path through the rim point", 150, 186, -30, 0, kRim, 1, {154, 186, 18, kNegativeZero}},
    {"far from the floor", 400, 200, 3, 5, kFloor, 0, {403, 205, 3, 5}},
};

TEST_F(PhysicsTest, ObstacleTestOnExactExamples) {
    for (const ObstacleCase& c : kObstacleCases) {
        SCOPED_TRACE(c.name);
        BOB ball;
        SetUpBall(ball, c.x, c.y, c.vx, c.vy);
        MoveBall(ball);
        const Segment& s = c.obstacle;
        EXPECT_EQ(c.result, game->Compute_Collisions3(&ball, s.x1, s.y1, s.x2, s.y2));
        EXPECT_TRUE(SameBits(c.after, MotionOf(ball)));
    }
}

TEST_F(PhysicsTest, BallEnteringReachOfAnEndIsPushedFromTheEntryPoint) {
    // From (170, 180) to (110, 180): nearest the rim at (136, 180), 6 away, during this update.
    // It entered reach sqrt(256 - 36) before that point; the response starts 1 pixel earlier.
    BOB ball;
    SetUpBall(ball, 170, 180, -60, 0);
    MoveBall(ball);
    EXPECT_EQ(1, game->Compute_Collisions3(&ball, kRim.x1, kRim.y1, kRim.x2, kRim.y2));
    double fromX = 136.0 + (std::sqrt(220.0) - 1.0);
    ExpectPutBackFrom(ball, fromX, 180, 136, 186);
    double length = std::hypot(136.0 - fromX, 6.0);
    ExpectReflected(ball, -60, 0, (136.0 - fromX) / length, 6.0 / length);
}

TEST_F(PhysicsTest, CrossingCorrectionStaysWhenTheSweptTestFindsNothing) {
    // Crosses the segment (0, 0)-(10, 0) at (1, 0), 29 from the previous centre: put back to 16 from
    // the crossing. The foot then lies before the segment's start and the closest approach to each end
    // lies ahead, so no contact is reported, but the ball stays put back.
    BOB ball;
    SetUpBall(ball, -20, 20, 42, -40);
    MoveBall(ball);
    EXPECT_EQ(0, game->Compute_Collisions3(&ball, 0, 0, 10, 0));
    EXPECT_NEAR(1.0 - 16.0 * 21.0 / 29.0, ball.x, 1e-5);
    EXPECT_NEAR(16.0 * 20.0 / 29.0, ball.y, 1e-5);
    EXPECT_EQ(Bits(42.0f), Bits(ball.vel_x));
    EXPECT_EQ(Bits(-40.0f), Bits(ball.vel_y));
}

TEST_F(PhysicsTest, WidthGivesRadiusAndReachByIntegerDivision) {
    // Passing the rim at 15 pixels. Width 32 (q = 256): the centre taken at sqrt(256 - 225) - 1 before
    // the nearest point is within 16 of the rim: contact. Width 33 keeps r = 16 but has q = 272, which
    // starts 1 pixel before an entry point farther back, sqrt(225 + 5.86^2) > 16 away: no contact.
    BOB even;
    SetUpBall(even, 170, 171, -60, 0, 32);
    MoveBall(even);
    EXPECT_EQ(1, game->Compute_Collisions3(&even, kRim.x1, kRim.y1, kRim.x2, kRim.y2));
    ExpectPutBackFrom(even, 136.0 + (std::sqrt(31.0) - 1.0), 171, 136, 186);

    BOB odd;
    SetUpBall(odd, 170, 171, -60, 0, 33);
    MoveBall(odd);
    Motion moved = MotionOf(odd);
    EXPECT_EQ(0, game->Compute_Collisions3(&odd, kRim.x1, kRim.y1, kRim.x2, kRim.y2));
    EXPECT_TRUE(SameBits(moved, MotionOf(odd)));
}

// ---------------------------------------------------------------------------------------------------
// Contact response
// ---------------------------------------------------------------------------------------------------

struct ContactCase {
    const char* name;
    float x, y, vx, vy;  // the ball
    float x1, y1, x2, y2;
    int result;
    Motion after;
};

const ContactCase kContactCases[] = {
    {"moving away is turned back", 400, 390, 0, -5, 400, 390, 400, 404, 1, {400, 386, 0, 3}},
    {"tangential part kept", 100, 90, 4, 3, 100, 90, 100, 100, 1, {100, 82, 4, -1.8f}},
    {"touching at exactly the radius", 100, 84, 0, 2, 100, 84, 100, 100, 1, {100, 82, kNegativeZero, -1.2f}},
    {"just beyond the radius", 100, 83.99f, 0, 2, 100, 83.99f, 100, 100, 0, {100, 83.99f, 0, 2}},
};

TEST_F(PhysicsTest, ContactResponseOnExactExamples) {
    for (const ContactCase& c : kContactCases) {
        SCOPED_TRACE(c.name);
        BOB ball;
        SetUpBall(ball, c.x, c.y, c.vx, c.vy);
        EXPECT_EQ(c.result, game->Compute_Collisions(&ball, c.x1, c.y1, c.x2, c.y2));
        EXPECT_TRUE(SameBits(c.after, MotionOf(ball)));
    }
}

TEST_F(PhysicsTest, ContactOnTheCentreStepsBackAgainstTheVelocity) {
    // Judged from (99.4, 99.2), one pixel back along (3, 4) from the contact point (100, 100).
    BOB ball;
    SetUpBall(ball, 100, 100, 3, 4);
    EXPECT_EQ(1, game->Compute_Collisions(&ball, 100, 100, 100, 100));
    EXPECT_NEAR(89.2, ball.x, 1e-4);
    EXPECT_NEAR(85.6, ball.y, 1e-4);
    EXPECT_NEAR(-1.8, ball.vel_x, 1e-4);
    EXPECT_NEAR(-2.4, ball.vel_y, 1e-4);
}

// ---------------------------------------------------------------------------------------------------
// Two balls
// ---------------------------------------------------------------------------------------------------

struct PairCase {
    const char* name;
    float ax, ay, avx, avy;
    float bx, by, bvx, bvy;
    int result;
    Motion afterA, afterB;
};

const PairCase kPairCases[] = {
    {"A runs into B at rest", 100, 100, 5, 0, 130, 100, 0, 0, 1, {96, 100, 1, 0}, {130, 100, 4, 0}},
    {"head on", 100, 100, 5, 0, 130, 100, -3, 0, 1, {96, 100, -1.4f, 0}, {130, 100, 3.4f, 0}},
    {"exactly the sum of the radii apart", 100, 100, 5, 0, 132, 100, -3, 0, 1, {98, 100, -1.4f, 0},
     {132, 100, 3.4f, 0}},
    {"just beyond the sum of the radii", 100, 100, 5, 0, 132.01f, 100, -3, 0, 0, {100, 100, 5, 0},
     {132.01f, 100, -3, 0}},
};

TEST_F(PhysicsTest, TwoBallsOnExactExamples) {
    for (const PairCase& c : kPairCases) {
        SCOPED_TRACE(c.name);
        BOB a, b;
        SetUpBall(a, c.ax, c.ay, c.avx, c.avy);
        SetUpBall(b, c.bx, c.by, c.bvx, c.bvy);
        EXPECT_EQ(c.result, game->Compute_Collisions(&a, &b));
        EXPECT_TRUE(SameBits(c.afterA, MotionOf(a)));
        EXPECT_TRUE(SameBits(c.afterB, MotionOf(b)));
    }
}

TEST_F(PhysicsTest, TwoBallsKeepMomentumAlongTheNormalWithUnequalMasses) {
    BOB a, b;
    SetUpBall(a, 100, 100, 4, 1);
    SetUpBall(b, 118, 124, -2, -3);  // 30 apart along (0.6, 0.8)
    a.user_floats[0] = 10.0f;
    b.user_floats[0] = 30.0f;
    const double nx = 0.6, ny = 0.8;
    double vnA = 4 * nx + 1 * ny, vnB = -2 * nx - 3 * ny;
    double vtA = 1 * nx - 4 * ny, vtB = -3 * nx + 2 * ny;
    ASSERT_EQ(1, game->Compute_Collisions(&a, &b));

    double vnAAfter = a.vel_x * nx + a.vel_y * ny, vnBAfter = b.vel_x * nx + b.vel_y * ny;
    EXPECT_NEAR(10 * vnA + 30 * vnB, 10 * vnAAfter + 30 * vnBAfter, 1e-4);
    EXPECT_NEAR(-0.6 * (vnA - vnB), vnAAfter - vnBAfter, 1e-5);
    EXPECT_NEAR(vtA, a.vel_y * nx - a.vel_x * ny, 1e-5);
    EXPECT_NEAR(vtB, b.vel_y * nx - b.vel_x * ny, 1e-5);
    // A is moved out to its full width plus 2 from B's centre; B stays.
    EXPECT_NEAR(118 - 34 * nx, a.x, 1e-4);
    EXPECT_NEAR(124 - 34 * ny, a.y, 1e-4);
    EXPECT_EQ(Bits(118.0f), Bits(b.x));
    EXPECT_EQ(Bits(124.0f), Bits(b.y));
}

// ---------------------------------------------------------------------------------------------------
// The simpler segment test, which the game does not call
// ---------------------------------------------------------------------------------------------------

TEST_F(PhysicsTest, SimpleSegmentTestTakesASinglePointAsInRange) {
    // The ball with the rim ahead on its path: the swept test waits, the simple one responds now,
    // judging from the centre.
    BOB swept, simple;
    SetUpBall(swept, 150, 170, -6, 4);
    MoveBall(swept);
    SetUpBall(simple, 150, 170, -6, 4);
    MoveBall(simple);
    EXPECT_EQ(0, game->Compute_Collisions22(&swept, kRim.x1, kRim.y1, kRim.x2, kRim.y2));
    EXPECT_EQ(1, game->Compute_Collisions2(&simple, kRim.x1, kRim.y1, kRim.x2, kRim.y2));
    ExpectPutBackFrom(simple, 144, 174, 136, 186);
}

TEST_F(PhysicsTest, SimpleSegmentTestTriesThePreviousCentreBeforeTheCentre) {
    // The end (10, 0) lies behind the path's end; the previous centre is within reach, so it is the
    // one judged from.
    BOB fromPrevious;
    SetUpBall(fromPrevious, 22, 8, -1, 0);
    MoveBall(fromPrevious);
    EXPECT_EQ(1, game->Compute_Collisions2(&fromPrevious, 0, 0, 10, 0));
    ExpectPutBackFrom(fromPrevious, 22, 8, 10, 0);

    // Here only the centre (20, 10) is within reach of (10, 0).
    BOB fromCentre;
    SetUpBall(fromCentre, 30, 10, -10, 0);
    MoveBall(fromCentre);
    EXPECT_EQ(1, game->Compute_Collisions2(&fromCentre, 0, 0, 10, 0));
    ExpectPutBackFrom(fromCentre, 20, 10, 10, 0);
}

// ---------------------------------------------------------------------------------------------------
// Inputs with no direction: the ball stays exactly as it was and no contact is reported
// ---------------------------------------------------------------------------------------------------

TEST_F(PhysicsTest, ContactWithoutDirectionChangesNothing) {
    struct Case {
        const char* name;
        float x, y, vx, vy;
    } cases[] = {
        {"contact on the centre at rest", 100, 100, 0, 0},
        {"one pixel back rounds to nothing", 1e8f, 1e8f, 3, 4},
        {"speed too large to square", 100, 100, 1e20f, 1e20f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BOB ball;
        SetUpBall(ball, c.x, c.y, c.vx, c.vy);
        Motion before = MotionOf(ball);
        EXPECT_EQ(0, game->Compute_Collisions(&ball, c.x, c.y, c.x, c.y));
        EXPECT_TRUE(SameBits(before, MotionOf(ball)));
    }
}

TEST_F(PhysicsTest, TwoBallsWithoutADefinedResponseChangeNothing) {
    struct Case {
        const char* name;
        float bx, by, massA, massB;
    } cases[] = {
        {"same centre", 100, 100, 10, 10},
        {"no mass at all", 120, 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BOB a, b;
        SetUpBall(a, 100, 100, 5, 1);
        SetUpBall(b, c.bx, c.by, -2, 3);
        a.user_floats[0] = c.massA;
        b.user_floats[0] = c.massB;
        Motion beforeA = MotionOf(a), beforeB = MotionOf(b);
        EXPECT_EQ(0, game->Compute_Collisions(&a, &b));
        EXPECT_TRUE(SameBits(beforeA, MotionOf(a)));
        EXPECT_TRUE(SameBits(beforeB, MotionOf(b)));
    }
}

TEST_F(PhysicsTest, CrossingAtThePreviousCentreChangesNothing) {
    // The previous centre lies on the floor line: there is no side of it to put the ball back on.
    BOB ball;
    SetUpBall(ball, 400, 404, 0, 16);
    MoveBall(ball);
    Motion before = MotionOf(ball);
    EXPECT_EQ(0, game->Compute_Collisions3(&ball, kFloor.x1, kFloor.y1, kFloor.x2, kFloor.y2));
    EXPECT_TRUE(SameBits(before, MotionOf(ball)));
}

TEST_F(PhysicsTest, RestingBallExactlyAtReachOfAnEndChangesNothing) {
    // Not moved, and the rim exactly r away: the entry point is the centre itself (h = 0) and
    // there is no path to step back along.
    BOB ball;
    SetUpBall(ball, 120, 186, 0, 0);
    Motion before = MotionOf(ball);
    EXPECT_EQ(0, game->Compute_Collisions22(&ball, kRim.x1, kRim.y1, kRim.x2, kRim.y2));
    EXPECT_TRUE(SameBits(before, MotionOf(ball)));
    EXPECT_EQ(0, game->Compute_Collisions3(&ball, kRim.x1, kRim.y1, kRim.x2, kRim.y2));
    EXPECT_TRUE(SameBits(before, MotionOf(ball)));
}

}  // namespace
}  // namespace physicstest
