// Bounded pools of worker threads, each thread with its own store connection and, for playback, its
// own sandboxed player. A full queue refuses new work at once; shutting down refuses the work still
// waiting and lets the work in hand finish. Depends on server/store and server/playback.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "playback/Playback.h"
#include "store/Store.h"

namespace swishmo {
namespace server {

/// What one worker thread holds. Either may be null when it could not be made; the worker tries
/// again before its next job.
struct WorkerTools {
    std::unique_ptr<Store> store;
    std::unique_ptr<Playback> playback;
    std::string storeError, playbackError;
};

struct WorkerJob {
    std::function<void(WorkerTools&)> run;
    std::function<void()> refuse;  // called instead of run when the job is dropped at shutdown
};

class WorkerPool {
public:
    /// threads workers, at most capacity jobs waiting. playback: the player's settings, or null for a
    /// pool that only reads and writes the store.
    WorkerPool(const std::string& name, int threads, size_t capacity, std::string databaseUrl,
               const PlaybackConfig* playback, std::function<void(int)> onQueueLength = nullptr);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// Queues job; false (job untouched) when the queue is full or the pool is stopping.
    bool Push(WorkerJob job);
    /// Refuses the waiting jobs, lets the running ones finish and joins the threads.
    void Shutdown();
    size_t Waiting() const;

private:
    void Serve();
    void Prepare(WorkerTools& tools);

    std::string name_;
    size_t capacity_;
    std::string databaseUrl_;
    bool withPlayback_ = false;
    PlaybackConfig playback_;
    std::function<void(int)> onQueueLength_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<WorkerJob> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace server
}  // namespace swishmo
