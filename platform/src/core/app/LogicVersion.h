// The version of the game logic this build plays. A ticketed recording names it, and a score server
// verifies only recordings of its own version. Depends on nothing.
#pragma once

namespace Host {
namespace App {
namespace detail {

/// Bump this whenever a change alters how any recorded round ends (its score, its final state, or
/// whether it plays back at all), and record the new corpus digest in the logic version test beside it.
/// A change that leaves every recorded outcome as it was keeps the number.
constexpr int kLogicVersion = 1;

}  // namespace detail
}  // namespace App
}  // namespace Host
