// The text the server and the launcher's verify host exchange: the host's greeting, a play request,
// and the answer's `key value` lines read into a PlaybackResult. Pure functions, no I/O. Depends on
// playback/Playback.h.
#pragma once

#include <string>

#include "playback/Playback.h"

namespace swishmo {
namespace server {
namespace playback {

/// "play <nbytes>\n" followed by the recording's bytes.
std::string PlayRequest(const std::string& recording);

/// The logic version from the host's greeting line "ready <logic>\n"; false when it is none.
bool ParseGreeting(const std::string& line, int& logic);

/// The host's answer (its lines up to and including "end") as a result. Anything that is not a
/// well-formed answer is Failed with a plain reason; the host's own reasons are kept to plain text.
PlaybackResult ParseAnswer(const std::string& answer);

/// text with anything but printable ASCII turned into spaces, cut to a sentence's length.
std::string PlainWords(const std::string& text);

}  // namespace playback
}  // namespace server
}  // namespace swishmo
