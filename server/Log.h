// One line per event on stderr, whole lines even from several threads. Callers never pass player
// keys, tickets' MACs or the ticket key. Depends on the C++ library only.
#pragma once

#include <string>

namespace swishmo {
namespace server {

void LogLine(const std::string& text);

}  // namespace server
}  // namespace swishmo
