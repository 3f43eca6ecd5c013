// The server's counters, shown as Prometheus text: requests by route and status, refusals by code,
// the time verification takes (a histogram) and the playback queue's length. Depends on the C++
// library only.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace swishmo {
namespace server {

class Metrics {
public:
    Metrics();
    void CountRequest(const std::string& route, int status);
    void CountRefusal(const std::string& code);
    void ObserveVerification(double seconds);
    void SetQueueLength(int length) { queueLength_ = length; }
    std::string Text() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, long long> requests_;
    std::map<std::string, long long> refusals_;
    std::vector<double> bounds_;
    std::vector<long long> buckets_;
    double verifySum_ = 0;
    long long verifyCount_ = 0;
    std::atomic<int> queueLength_{0};
};

}  // namespace server
}  // namespace swishmo
