// Worker pools (Workers.h).

#include "Workers.h"

#include "Log.h"

namespace swishmo {
namespace server {

// Runs queued jobs on a fixed set of threads, each keeping its own store connection and player
// between jobs. Push adds to a bounded queue under mutex_, Serve takes jobs from the front, and
// Prepare tries to remake whichever tool is missing before each one. Shutdown empties the queue,
// refuses what was in it and joins the threads. Everything Prepare reads without the lock must be
// set before the first thread starts.
WorkerPool::WorkerPool(const std::string& name, int threads, size_t capacity, std::string databaseUrl,
                       const PlaybackConfig* playback, std::function<void(int)> onQueueLength)
    : name_(name), capacity_(capacity), databaseUrl_(std::move(databaseUrl)), onQueueLength_(std::move(onQueueLength)) {
    if (playback) {
        withPlayback_ = true;
        playback_ = *playback;
    }
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
}

WorkerPool::~WorkerPool() { Shutdown(); }

bool WorkerPool::Push(WorkerJob job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || jobs_.size() >= capacity_) return false;
        jobs_.push_back(std::move(job));
        // Runs with mutex_ held, so the callback must not call back into this pool.
        if (onQueueLength_) onQueueLength_(static_cast<int>(jobs_.size()));
    }
    wake_.notify_one();
    return true;
}

size_t WorkerPool::Waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.size();
}

void WorkerPool::Shutdown() {
    std::deque<WorkerJob> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ && threads_.empty()) return;
        stopping_ = true;
        // With stopping_ set, Push adds nothing more, so this swap takes the last waiting jobs.
        // Their refusals then run without the lock and may call Waiting or Push.
        dropped.swap(jobs_);
        if (onQueueLength_) onQueueLength_(0);
    }
    wake_.notify_all();
    for (WorkerJob& job : dropped)
        if (job.refuse) job.refuse();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

void WorkerPool::Prepare(WorkerTools& tools) {
    if (!tools.store) {
        tools.store = OpenStore(databaseUrl_, tools.storeError);
        if (!tools.store) LogLine(name_ + ": cannot open the database: " + tools.storeError);
    }
    if (withPlayback_ && !tools.playback) {
        tools.playback = MakePlayback(playback_, tools.playbackError);
        if (!tools.playback) LogLine(name_ + ": cannot start playback: " + tools.playbackError);
    }
}

void WorkerPool::Serve() {
    WorkerTools tools;
    Prepare(tools);
    for (;;) {
        WorkerJob job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Waking with nothing queued can only mean stopping_, since the wait ends for no other
            // reason.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            if (onQueueLength_) onQueueLength_(static_cast<int>(jobs_.size()));
        }
        // Tried again here, after the wait, because the last job may have reset a tool.
        Prepare(tools);
        try {
            job.run(tools);
        } catch (const std::exception& e) {
            // A job answers for itself; one that throws loses its connection to the store.
            LogLine(name_ + ": a job failed: " + e.what());
            tools.store.reset();
        }
    }
}

}  // namespace server
}  // namespace swishmo
