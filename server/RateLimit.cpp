// Token buckets (RateLimit.h).

#include "RateLimit.h"

#include <algorithm>
#include <cmath>

namespace swishmo {
namespace server {

// Buckets are refilled on demand: each call adds what the time since the address's last call has
// earned, up to perMinute_, then tries to spend one token. An unknown address starts full, which
// is why full buckets can be dropped without changing any answer.
bool RateLimiter::Take(const std::string& address, int& retryAfterSeconds) {
    auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    // Sweeps before the lookup, as erasing later could invalidate found.
    if (now - lastSweep_ > std::chrono::minutes(1)) ForgetFullBuckets(now);
    double perSecond = perMinute_ / 60.0;
    auto found = buckets_.find(address);
    if (found == buckets_.end()) found = buckets_.emplace(address, Bucket{static_cast<double>(perMinute_), now}).first;
    Bucket& b = found->second;
    double elapsed = std::chrono::duration<double>(now - b.last).count();
    b.tokens = std::min(static_cast<double>(perMinute_), b.tokens + elapsed * perSecond);
    b.last = now;
    if (b.tokens >= 1.0) {
        b.tokens -= 1.0;
        return true;
    }
    // At 10 a minute, 0.25 tokens left means 0.75 × 6 = 4.5 s, rounded up to 5.
    retryAfterSeconds = std::max(1, static_cast<int>(std::ceil((1.0 - b.tokens) / perSecond)));
    return false;
}

void RateLimiter::ForgetFullBuckets(std::chrono::steady_clock::time_point now) {
    lastSweep_ = now;
    double perSecond = perMinute_ / 60.0;
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        double elapsed = std::chrono::duration<double>(now - it->second.last).count();
        if (it->second.tokens + elapsed * perSecond >= perMinute_)
            it = buckets_.erase(it);
        else
            ++it;
    }
}

}  // namespace server
}  // namespace swishmo
