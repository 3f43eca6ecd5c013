// One frame of the ball loop's collision work for 10 and for 100 balls in flight: the move, the rim,
// the backboard's edges (up to the first contact), the wall, the floor, every later ball, gravity.
// Each iteration starts from the same scattered balls, so every iteration does the same work.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "baseline.h"
#include "game/SwishmoGame.h"
#include "game/SwishmoGameInternal.h"
#include "gfxlib.h"

namespace {

using swishmo_game::kBoardEdges;
using swishmo_game::kFloor;
using swishmo_game::kLeftWall;
using swishmo_game::kRimFront;
using swishmo_game::Segment;

struct Motion {
    float x, y, vx, vy;
};

// Balls scattered over the field left of the start spots, with throw-like velocities; a small
// generator keeps the scene the same from run to run.
std::vector<Motion> ScatteredBalls(int count) {
    uint32_t state = 12345u;
    auto next = [&state](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>((state >> 8) / 16777216.0);
    };
    std::vector<Motion> balls;
    for (int i = 0; i < count; i++)
        balls.push_back({next(20, 780), next(60, 396), next(-8, 2), next(-15, 15)});
    return balls;
}

int Collide(SwishmoGame& game, BOB* ball, const Segment& s) {
    return game.Compute_Collisions3(ball, s.x1, s.y1, s.x2, s.y2);
}

void CollideOneFrame(SwishmoGame& game, std::vector<BOB*>& balls) {
    const size_t n = balls.size();
    for (size_t j = 0; j < n; j++) {
        BOB* ball = balls[j];
        ball->user_floats[1] = ball->x;
        ball->user_floats[2] = ball->y;
        ball->x += ball->vel_x;
        ball->y += ball->vel_y;
        Collide(game, ball, kRimFront);
        for (const Segment& edge : kBoardEdges)
            if (Collide(game, ball, edge)) break;
        Collide(game, ball, kLeftWall);
        Collide(game, ball, kFloor);
        for (size_t k = j + 1; k < n; k++) game.Compute_Collisions(ball, balls[k]);
        ball->vel_y += 1.0f;
    }
}

void BM_CollisionFrame(benchmark::State& state) {
    auto game = std::make_unique<SwishmoGame>();
    const std::vector<Motion> start = ScatteredBalls(static_cast<int>(state.range(0)));
    std::vector<std::unique_ptr<BOB>> owned;
    std::vector<BOB*> balls;
    for (size_t i = 0; i < start.size(); i++) {
        owned.push_back(std::make_unique<BOB>());
        Create_BOB(owned.back().get(), 0, 0, 32, 32, 1, BOB_SINGLE_FRAME | BOB_VISIBLE | BOB_BOUNCE, 0, 0, 8);
        owned.back()->user_floats[0] = 10.0f;
        balls.push_back(owned.back().get());
    }
    for (auto _ : state) {
        for (size_t i = 0; i < balls.size(); i++) {
            balls[i]->x = start[i].x;
            balls[i]->y = start[i].y;
            balls[i]->vel_x = start[i].vx;
            balls[i]->vel_y = start[i].vy;
        }
        CollideOneFrame(*game, balls);
        benchmark::DoNotOptimize(balls.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

SWISHMO_BENCH_BASELINE();
BENCHMARK(BM_CollisionFrame)->Arg(10)->Arg(100);
