// The log (Log.h).

#include "Log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace swishmo {
namespace server {

void LogLine(const std::string& text) {
    static std::mutex mutex;
    std::time_t now = std::time(nullptr);
    std::tm tm;
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    // Control characters from outside input would forge log lines: show them as '?'.
    std::string clean = text;
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(stderr, "%s swishmo-server: %s\n", stamp, clean.c_str());
    std::fflush(stderr);
}

}  // namespace server
}  // namespace swishmo
