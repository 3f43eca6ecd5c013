// The replay state file: one "name value" line per field, then one line per ball in launch order.
// Floats are written with 9 significant digits, enough to tell any two floats apart.

#include "app/GameStateDump.h"

#include <cstdio>

bool WriteGameState(const SwishmoGame& game, const char* path) {
    FILE* out = std::fopen(path, "w");
    if (!out) return false;
    std::fprintf(out, "score %d\n", static_cast<int>(game.m_nScore));
    std::fprintf(out, "shots %d\n", static_cast<int>(game.m_nShotCount));
    std::fprintf(out, "state %d\n", static_cast<int>(game.m_nGameState));
    std::fprintf(out, "elapsed %lld\n", static_cast<long long>(game.m_llElapsed));
    std::fprintf(out, "clock_running %d\n", game.m_bClockRunning ? 1 : 0);
    std::fprintf(out, "bonus_x2 %d\nbonus_x3 %d\n", game.m_bX2 ? 1 : 0, game.m_bX3 ? 1 : 0);
    std::fprintf(out, "waiting_ball %.9g %.9g %d\n", game.m_bobBallStart.x, game.m_bobBallStart.y,
                 game.m_bobBallStart.user_ints[4]);
    int count = game.m_ballList.GetCount();
    std::fprintf(out, "balls %d\n", count);
    for (int i = 0; i < count; ++i) {
        const BOB* ball = static_cast<const BOB*>(game.m_ballList.GetAt(i));
        if (!ball) continue;
        std::fprintf(out, "ball shot=%d points=%d x=%.9g y=%.9g vx=%.9g vy=%.9g board=%d floor=%d\n",
                     ball->user_ints[5], ball->user_ints[4], ball->x, ball->y, ball->vel_x, ball->vel_y,
                     ball->user_count1, ball->user_count2);
    }
    bool ok = std::fflush(out) == 0;
    return std::fclose(out) == 0 && ok;
}
