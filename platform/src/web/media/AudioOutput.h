// The web backend's one sound output (media/WebAudio.js): the whole-output mute that the M key
// toggles, as on the desktop. Internal to the web backend; depends on emscripten.
#pragma once

namespace Host {
namespace Media {
namespace detail {

/// Mutes or unmutes the whole output without changing any player's own volume.
void SetOutputMuted(bool muted);
bool IsOutputMuted();

}  // namespace detail
}  // namespace Media
}  // namespace Host
