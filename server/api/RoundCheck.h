// The checks a submitted recording passes before it is played back: it parses as the game writes
// recordings, carries a ticket and a logic version, and its start-up seed is the one it was given.
// Pure functions of the bytes; depends on the platform's recording parser.
#pragma once

#include <cstdint>
#include <string>

namespace swishmo {
namespace server {

/// What the header and the seeding lines of a recording say.
struct RecordingFacts {
    int logic = 0;             // its logic line (0 when it has none)
    std::string ticket;        // its ticket line (empty when it has none)
    bool hasStartSeed = false; // it holds a seed line
    uint32_t startSeed = 0;    // the first seed line: the seed the game started from
    bool reseeded = false;     // a reseed line: the generator was set from outside
};

/// Parses body as a recording. False with the parser's complaint in problem when it is not one.
bool ReadRecordingFacts(const std::string& body, RecordingFacts& facts, std::string& problem);

}  // namespace server
}  // namespace swishmo
