// Writes the game's observable state (score, shots, screen state, clock, every ball in flight) as
// text, for replay tests that compare a scripted run with a recorded outcome. Depends on game/SwishmoGame.h.
#pragma once

#include "game/SwishmoGame.h"

/// Writes the state of game to the file at path (a real file-system path). False when it cannot be written.
bool WriteGameState(const SwishmoGame& game, const char* path);
