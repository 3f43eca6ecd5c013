// The event loop's timer queue: armed timers ordered by due time, served one at a time by the loop.
// No threads: Timer::Start and Cancel edit the queue, the loop pops what is due. Depends on Host/Base.h.
#pragma once

#include <map>
#include <utility>

#include "Host/Base.h"

namespace Host {
namespace Base {
namespace Runtime {
namespace detail {

class TimerQueue {
public:
    static TimerQueue& Instance();

    /// Arms timer to expire at due ticks; returns the entry's id (never 0).
    long long Arm(Timer* timer, long long due);
    /// Removes the entry with this id; harmless when it is gone.
    void Disarm(long long id);
    /// True when an entry is armed, with the earliest due time.
    bool NextDue(long long& due) const;
    /// Removes the earliest entry due at or before now and fires its timer. False when none is due.
    bool FireNext(long long now);
    /// Forgets every entry (teardown): no timer fires after this.
    void Clear();
    bool IsEmpty() const { return byTime_.empty(); }

private:
    // (due, id): ties fire in the order they were armed.
    std::map<std::pair<long long, long long>, Timer*> byTime_;
    std::map<long long, long long> dueById_;
    long long nextId_ = 1;
};

}  // namespace detail
}  // namespace Runtime
}  // namespace Base
}  // namespace Host
