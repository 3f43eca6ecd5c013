// The API's handlers: tickets, rounds (checked in their order, played back on the playback workers,
// answered only after the commit), tables and entries (on the read workers), health and metrics, and
// the site for every other path. Depends on the worker pools, tickets, the recording checks and the
// storage interface.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "Metrics.h"
#include "RateLimit.h"
#include "Workers.h"
#include "http/Message.h"
#include "http/Site.h"
#include "tickets/Ticket.h"

namespace swishmo {
namespace server {

struct ApiConfig {
    std::string key;            // the ticket key
    int logic = 0;              // the logic version this server verifies
    long long allowanceMs = 5000;
    long long maxBody = 1LL << 20;
    int rateRounds = 10;
    int rateReads = 120;
    int busyRetrySeconds = 5;
    std::function<long long()> now;  // wall clock, Unix milliseconds (the system's by default)
};

class Api {
public:
    using Done = std::function<void(Response)>;

    Api(ApiConfig config, WorkerPool& reads, WorkerPool& playbacks, Metrics& metrics, const Site& site);
    /// Answers request through done, at once or later from a worker thread; done is called once.
    void Handle(Request request, Done done);
    /// From now on new rounds are refused with 503.
    void StopTakingRounds() { stopping_ = true; }

    /// An error answer: {"error": code, "message": message}.
    static Response Error(int status, const std::string& code, const std::string& message);

private:
    struct RoundJob;

    void PostTicket(const Request& request, const Done& done);
    void PostRound(Request request, const Done& done);
    void CheckStoredAndQueue(std::shared_ptr<RoundJob> job, Store& store);
    void Verify(const std::shared_ptr<RoundJob>& job, WorkerTools& tools);
    Response Commit(const std::shared_ptr<RoundJob>& job, Store& store, int score);
    static Response StoredAnswer(const std::string& answer);
    /// Runs read on a read worker's store connection and answers with what it returns.
    void Read(const std::string& route, const Done& done, std::function<Response(Store&)> read);
    Response Refuse(int status, const std::string& code, const std::string& message);
    Response Busy(const std::string& code, const std::string& message);
    bool TakeRate(RateLimiter& limiter, const Request& request, const Done& done);

    ApiConfig config_;
    WorkerPool& reads_;
    WorkerPool& playbacks_;
    Metrics& metrics_;
    const Site& site_;
    RateLimiter roundLimiter_;
    RateLimiter readLimiter_;
    std::atomic<bool> stopping_{false};
};

}  // namespace server
}  // namespace swishmo
