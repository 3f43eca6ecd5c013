// Host::Base::Runtime::Timer and the loop's timer queue. A timer's due time is read from the
// platform's tick count (the virtual clock when headless), so timers and the game share one clock.

#include "base/TimerQueue.h"

#include "Host/System.h"
#include "system/ProgramClock.h"

namespace Host {
namespace Base {
namespace Runtime {

namespace {
long long Now() {
    return System::detail::PlatformTicks();
}
}  // namespace

ITimerEventListener::~ITimerEventListener() = default;

Timer::Timer() = default;

Timer::~Timer() { Cancel(); }

result Timer::Construct(ITimerEventListener& listener) {
    listener_ = &listener;
    return E_SUCCESS;
}

result Timer::Start(int milliseconds) {
    if (!listener_) return E_INVALID_STATE;
    if (milliseconds < 0) return E_INVALID_ARG;
    Cancel();
    id_ = detail::TimerQueue::Instance().Arm(this, Now() + milliseconds);
    return E_SUCCESS;
}

result Timer::Cancel() {
    if (id_ != 0) {
        detail::TimerQueue::Instance().Disarm(id_);
        id_ = 0;
    }
    return E_SUCCESS;
}

namespace detail {

TimerQueue& TimerQueue::Instance() {
    static TimerQueue queue;
    return queue;
}

long long TimerQueue::Arm(Timer* timer, long long due) {
    long long id = nextId_++;
    byTime_[{due, id}] = timer;
    dueById_[id] = due;
    return id;
}

void TimerQueue::Disarm(long long id) {
    auto it = dueById_.find(id);
    if (it == dueById_.end()) return;
    byTime_.erase({it->second, id});
    dueById_.erase(it);
}

bool TimerQueue::NextDue(long long& due) const {
    if (byTime_.empty()) return false;
    due = byTime_.begin()->first.first;
    return true;
}

bool TimerQueue::FireNext(long long now) {
    if (byTime_.empty()) return false;
    auto first = byTime_.begin();
    if (first->first.first > now) return false;
    Timer* timer = first->second;
    dueById_.erase(first->first.second);
    byTime_.erase(first);
    // Disarmed before the call, so the listener may start the timer again (or delete it).
    timer->id_ = 0;
    if (timer->listener_) timer->listener_->OnTimerExpired(*timer);
    return true;
}

void TimerQueue::Clear() {
    for (auto& entry : byTime_) entry.second->id_ = 0;
    byTime_.clear();
    dueById_.clear();
}

}  // namespace detail
}  // namespace Runtime
}  // namespace Base
}  // namespace Host
