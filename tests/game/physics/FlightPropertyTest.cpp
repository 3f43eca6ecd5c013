// Randomised flights with a fixed seed: volleys of balls thrown from the start spots, stepped through
// the rim, the backboard, the wall, the floor and every ball pair in the round update's order.
// Checks that nothing becomes infinite or not a number and that the obstacle tests keep balls above
// the floor and out of the backboard; counts the ways the update's own order lets a ball in anyway.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "PhysicsTestSupport.h"
#include "game/SwishmoGameInternal.h"

namespace physicstest {
namespace {

using swishmo_game::kBoardEdges;
using swishmo_game::kFloor;
using swishmo_game::kLeftWall;
using swishmo_game::kRimFront;
using swishmo_game::Segment;

const float kFloorY = 404.0f;
const float kBoardFrontX = 94.0f;
const float kBoardTopY = 114.0f;
const float kBoardBottomY = 195.0f;
const float kGravity = 1.0f;

class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    // Uniform in [lo, hi), from the generator's 32 bits (the same sequence on every library).
    float Uniform(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(engine_() / 4294967296.0);
    }
    int Below(int n) { return static_cast<int>(engine_() % static_cast<uint32_t>(n)); }

private:
    std::mt19937 engine_;
};

struct Velocity {
    float vx, vy;
};

// The throw a drag point gives from a ball centre: the flight under gravity 1 that tops out 120
// pixels beyond the drag point (forward), or, for a short pull-back, on the far side of the ball.
// Returns false when the drag throws nothing.
bool ThrowFromDrag(float dragX, float dragY, float bx, float by, Velocity& v) {
    float dx = dragX - bx, dy = dragY - by;
    float k = static_cast<float>(120.0 / std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    float kx = dx * k, ky = dy * k;
    float ax, ay, rise;
    if (dy < 0 && dx <= 0) {
        ax = dragX + kx;
        ay = dragY + ky;
        rise = by - ay;
    } else if (dy > 0 && dx >= 0 && std::fabs(kx) - dx >= 0 && std::fabs(ky) - dy > 0) {
        ax = bx - (std::fabs(kx) - dx);
        ay = by - (std::fabs(ky) - dy);
        rise = by - ay;
    } else {
        return false;
    }
    v.vy = -static_cast<float>(std::sqrt(static_cast<double>(2.0f * rise)));
    v.vx = (ax - bx) / std::fabs(v.vy);
    return v.vx != 0.0f || v.vy != 0.0f;
}

bool IsFinite(const BOB& b) {
    return std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.vel_x) && std::isfinite(b.vel_y);
}

bool IsBelowFloor(float x, float y) { return x >= 0.0f && x <= 800.0f && y > kFloorY; }

bool IsBehindBoardFront(float x, float y) {
    return x < kBoardFrontX && y >= kBoardTopY && y <= kBoardBottomY;
}

// The straight move from (x0, y0) to (x1, y1) crosses the board's front edge from its right.
bool CrossesBoardFrontFromTheRight(double x0, double y0, double x1, double y1) {
    if (!(x0 >= kBoardFrontX && x1 < kBoardFrontX)) return false;
    double yAtFront = y0 + (y1 - y0) * (kBoardFrontX - x0) / (x1 - x0);
    return yAtFront >= kBoardTopY && yAtFront <= kBoardBottomY;
}

// What one frame did to one ball, for the checks.
struct BallFrame {
    float startX, startY;  // centre before the move
    bool crossedBoardFront;  // the move, before any correction, crossed the board's front edge
    float afterObstaclesX, afterObstaclesY;
};

// Counts of ball-frames, by what put a ball where it should not be.
struct Findings {
    long balls = 0;
    long ballFrames = 0;
    int notFinite = 0;
    // Started the frame above the floor line; below it after the obstacle tests.
    int belowFloorByObstacles = 0;
    // Above it after the obstacle tests; below it after a ball-pair push.
    int belowFloorByPair = 0;
    // Came from the right through the front edge itself; behind it after the obstacle tests.
    int behindBoardThroughFront = 0;
    // Came from the right round an end of the front edge; behind it after the obstacle tests.
    int behindBoardRoundCorner = 0;
    // In front of the board after the obstacle tests; behind it after a ball-pair push.
    int behindBoardByPair = 0;
    std::ostringstream examples;
    int examplesLogged = 0;

    void Note(const char* what, const BOB& b, const BallFrame& f) {
        if (examplesLogged++ >= 6) return;
        examples << "  " << what << ": from (" << f.startX << ", " << f.startY << ") after obstacles ("
                 << f.afterObstaclesX << ", " << f.afterObstaclesY << ") end (" << b.x << ", " << b.y
                 << ") vel (" << b.vel_x << ", " << b.vel_y << ")\n";
    }
};

// Balls in flight, stepped exactly as the round update steps them.
class Field {
public:
    Field(SwishmoGame& game, Findings& findings) : game_(game), findings_(findings) {}

    void Throw(float x, float y, Velocity v, int width) {
        auto ball = std::make_unique<BOB>();
        SetUpBall(*ball, x, y, v.vx, v.vy, width);
        balls_.push_back(std::move(ball));
        findings_.balls++;
    }

    bool IsEmpty() const { return balls_.empty(); }

    void StepFrame() {
        frames_.assign(balls_.size(), BallFrame{});
        size_t j = 0;
        while (j < balls_.size()) {
            if (StepBall(j)) {
                j++;
            } else {
                balls_.erase(balls_.begin() + static_cast<long>(j));
                frames_.erase(frames_.begin() + static_cast<long>(j));
            }
        }
        for (size_t i = 0; i < balls_.size(); i++) Check(*balls_[i], frames_[i]);
    }

private:
    // One ball's turn in the update; false when the ball leaves play.
    bool StepBall(size_t j) {
        BOB& ball = *balls_[j];
        BallFrame& frame = frames_[j];
        frame.startX = ball.x;
        frame.startY = ball.y;
        MoveBall(ball);
        frame.crossedBoardFront = CrossesBoardFrontFromTheRight(frame.startX, frame.startY, ball.x, ball.y);

        Collide(ball, kRimFront);
        for (const Segment& edge : kBoardEdges) {
            if (Collide(ball, edge)) {
                if (++ball.user_count1 > 69) return Leaves(ball, frame);
                break;
            }
        }
        Collide(ball, kLeftWall);
        if (Collide(ball, kFloor) && ++ball.user_count2 > 4) return Leaves(ball, frame);

        frame.afterObstaclesX = ball.x;
        frame.afterObstaclesY = ball.y;
        for (size_t k = j + 1; k < balls_.size(); k++) game_.Compute_Collisions(&ball, balls_[k].get());

        ball.vel_y += kGravity;
        if (ball.x <= 0.0f || ball.x >= 800.0f || ball.y >= 480.0f) return Leaves(ball, frame);
        return true;
    }

    int Collide(BOB& ball, const Segment& s) {
        return game_.Compute_Collisions3(&ball, s.x1, s.y1, s.x2, s.y2);
    }

    bool Leaves(const BOB& ball, const BallFrame& frame) {
        CheckFinite(ball, frame);
        return false;
    }

    bool CheckFinite(const BOB& ball, const BallFrame& f) {
        if (IsFinite(ball)) return true;
        findings_.notFinite++;
        findings_.Note("not finite", ball, f);
        return false;
    }

    void Check(const BOB& ball, const BallFrame& f) {
        findings_.ballFrames++;
        if (!CheckFinite(ball, f)) return;

        if (!IsBelowFloor(f.startX, f.startY)) {
            if (IsBelowFloor(f.afterObstaclesX, f.afterObstaclesY)) {
                findings_.belowFloorByObstacles++;
                findings_.Note("below the floor after the obstacles", ball, f);
            } else if (IsBelowFloor(ball.x, ball.y)) {
                findings_.belowFloorByPair++;
            }
        }

        if (f.startX >= kBoardFrontX) {
            if (IsBehindBoardFront(f.afterObstaclesX, f.afterObstaclesY)) {
                if (f.crossedBoardFront) {
                    findings_.behindBoardThroughFront++;
                    findings_.Note("through the board's front edge", ball, f);
                } else {
                    findings_.behindBoardRoundCorner++;
                }
            } else if (IsBehindBoardFront(ball.x, ball.y)) {
                findings_.behindBoardByPair++;
            }
        }
    }

    SwishmoGame& game_;
    Findings& findings_;
    std::vector<std::unique_ptr<BOB>> balls_;
    std::vector<BallFrame> frames_;
};

enum class Velocities { FromDrags, Uniform };

// Volleys of 8 balls, each thrown from a random start spot a random 0 to 15 frames after the last,
// then stepped until every ball has left play or 400 frames have passed.
void FlyVolleys(SwishmoGame& game, uint32_t seed, Velocities velocities, int width, int volleys,
                Findings& out) {
    Random random(seed);
    for (int volley = 0; volley < volleys; volley++) {
        Field field(game, out);
        int thrown = 0, nextThrow = 0;
        for (int frame = 0; frame < 400 && (thrown < 8 || !field.IsEmpty()); frame++) {
            while (thrown < 8 && frame == nextThrow) {
                int spot = random.Below(19);
                const int* centre = spot < 7 ? BallPoses3[spot] : BallPoses2[spot - 7];
                float bx = static_cast<float>(centre[0]), by = static_cast<float>(centre[1]);
                Velocity v{};
                if (velocities == Velocities::Uniform) {
                    v = {random.Uniform(-30, 30), random.Uniform(-30, 30)};
                } else {
                    while (!ThrowFromDrag(random.Uniform(0, 800), random.Uniform(0, 480), bx, by, v)) {
                    }
                }
                field.Throw(bx, by, v, width);
                thrown++;
                nextThrow = frame + random.Below(16);
            }
            field.StepFrame();
        }
    }
}

std::string Summary(const Findings& f) {
    std::ostringstream s;
    s << f.balls << " balls, " << f.ballFrames << " ball-frames; not finite " << f.notFinite
      << "; below the floor by the obstacle tests " << f.belowFloorByObstacles << ", by a pair push "
      << f.belowFloorByPair << "; behind the board through its front edge " << f.behindBoardThroughFront
      << ", round its corners " << f.behindBoardRoundCorner << ", by a pair push " << f.behindBoardByPair
      << "\n"
      << f.examples.str();
    return s.str();
}

struct FlightSet {
    const char* name;
    uint32_t seed;
    Velocities velocities;
    int width;
};

const FlightSet kFlightSets[] = {
    {"throws from drags", 20240611u, Velocities::FromDrags, 32},
    {"uniform velocities", 987654321u, Velocities::Uniform, 32},
    {"throws from drags, odd width", 4242u, Velocities::FromDrags, 33},
};

// What the update's arithmetic keeps, and where it cannot:
// - Nothing ever becomes infinite or not a number.
// - The obstacle tests never take a ball that started the frame above the floor below it, and never
//   take a ball through the board's front edge.
// - Not kept, and only counted: the ball-pair push moves the earlier ball of a pair to its width
//   plus 2 from the other ball's centre after its obstacle tests, with no obstacle test after it, so it
//   can push a ball below the floor or into the board; a ball below the floor is then held there by
//   the floor's own response. And a ball that passes round an end of the front edge (its move crosses
//   x = 94 above 114 or below 195, through the top or bottom edge) ends the move behind the front
//   edge's line: the front edge, tested first, sees no crossing but a perpendicular foot within
//   reach, and its response puts the ball 18 pixels from the foot on the centre's side, at x = 76;
//   the edge that was crossed is not tested because the first contact ends the board tests.
TEST_F(PhysicsTest, RandomFlightsStayFiniteAboveTheFloorAndOutOfTheBoard) {
    for (const FlightSet& set : kFlightSets) {
        SCOPED_TRACE(set.name);
        Findings findings;
        FlyVolleys(*game, set.seed, set.velocities, set.width, 500, findings);
        std::string summary = Summary(findings);
        std::printf("%s: %s", set.name, summary.c_str());
        EXPECT_GT(findings.ballFrames, 100000);
        EXPECT_EQ(0, findings.notFinite) << summary;
        EXPECT_EQ(0, findings.belowFloorByObstacles) << summary;
        EXPECT_EQ(0, findings.behindBoardThroughFront) << summary;
    }
}

}  // namespace
}  // namespace physicstest
