// Per-address token buckets kept in memory: each address may spend `perMinute` tokens a minute,
// refilled smoothly, with a full minute's worth as its burst. Addresses idle long enough to be full
// again are forgotten. Depends on the C++ library only (the steady clock).
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace swishmo {
namespace server {

class RateLimiter {
public:
    explicit RateLimiter(int perMinute) : perMinute_(perMinute) {}
    /// Takes one token for address. False when there is none; retryAfterSeconds then says when one
    /// will be there.
    bool Take(const std::string& address, int& retryAfterSeconds);

private:
    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point last;
    };
    void ForgetFullBuckets(std::chrono::steady_clock::time_point now);

    int perMinute_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::chrono::steady_clock::time_point lastSweep_{};
};

}  // namespace server
}  // namespace swishmo
