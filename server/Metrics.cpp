// Prometheus counters (Metrics.h).

#include "Metrics.h"

#include <cstdio>

namespace swishmo {
namespace server {

namespace {
// Three calls add to counters under one mutex, and Text takes the same mutex to render them, so a
// scrape sees the counts and the histogram at a single moment. The queue length stays outside that
// lock: it is an atomic, which its setter overwrites rather than adds to.
std::string Number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}
}  // namespace

// The member order in the header matters here: bounds_ is declared before buckets_, so its size is
// known when the buckets are made, one zero for each bound.
Metrics::Metrics() : bounds_{0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 30}, buckets_(bounds_.size(), 0) {}

void Metrics::CountRequest(const std::string& route, int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++requests_[{route, status}];
}

void Metrics::CountRefusal(const std::string& code) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++refusals_[code];
}

void Metrics::ObserveVerification(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Prometheus buckets are cumulative, so a value counts in each bucket whose bound it does not
    // exceed: 0.3 s raises the six from 0.5 to 30 and leaves 0.05, 0.1 and 0.2 alone.
    for (size_t i = 0; i < bounds_.size(); ++i)
        if (seconds <= bounds_[i]) ++buckets_[i];
    verifySum_ += seconds;
    ++verifyCount_;
}

std::string Metrics::Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    out += "# HELP swishmo_requests_total HTTP requests answered, by route and status.\n";
    out += "# TYPE swishmo_requests_total counter\n";
    for (const auto& r : requests_)
        out += "swishmo_requests_total{route=\"" + r.first.first + "\",status=\"" + std::to_string(r.first.second) +
               "\"} " + std::to_string(r.second) + "\n";
    out += "# HELP swishmo_refusals_total Requests refused, by error code.\n";
    out += "# TYPE swishmo_refusals_total counter\n";
    for (const auto& r : refusals_)
        out += "swishmo_refusals_total{code=\"" + r.first + "\"} " + std::to_string(r.second) + "\n";
    out += "# HELP swishmo_verification_seconds Real time one round's playback took.\n";
    out += "# TYPE swishmo_verification_seconds histogram\n";
    for (size_t i = 0; i < bounds_.size(); ++i)
        out += "swishmo_verification_seconds_bucket{le=\"" + Number(bounds_[i]) + "\"} " + std::to_string(buckets_[i]) + "\n";
    // The total serves as the +Inf bucket, which also covers times above 30 s.
    out += "swishmo_verification_seconds_bucket{le=\"+Inf\"} " + std::to_string(verifyCount_) + "\n";
    out += "swishmo_verification_seconds_sum " + Number(verifySum_) + "\n";
    out += "swishmo_verification_seconds_count " + std::to_string(verifyCount_) + "\n";
    out += "# HELP swishmo_playback_queue_length Rounds waiting for a playback worker.\n";
    out += "# TYPE swishmo_playback_queue_length gauge\n";
    out += "swishmo_playback_queue_length " + std::to_string(queueLength_.load()) + "\n";
    return out;
}

}  // namespace server
}  // namespace swishmo
