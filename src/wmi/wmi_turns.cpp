#include "wmi/wmi_turns.h"

#include <algorithm>

namespace qv::wmi {

TurnQueue::Turn::~Turn() {
  if (queue_ != nullptr) queue_->Release();
}

bool TurnQueue::First(const Waiter& waiter) const {
  for (const Waiter& other : waiting_) {
    if (other.claim > waiter.claim || (other.claim == waiter.claim && other.order < waiter.order))
      return false;
  }
  return true;
}

TurnQueue::Turn TurnQueue::Take(TurnClaim claim, std::chrono::steady_clock::time_point deadline) {
  core::Monitor::Guard guard(monitor_);
  const Waiter me{claim, next_order_++};
  waiting_.push_back(me);
  const auto withdrawn = [&] { return claim == TurnClaim::kRequest && requests_stopped_; };
  const bool mine = monitor_.WaitUntil(guard, deadline,
                                       [&] { return withdrawn() || (!held_ && First(me)); }) &&
                    !withdrawn();
  waiting_.erase(std::find_if(waiting_.begin(), waiting_.end(),
                              [&](const Waiter& w) { return w.order == me.order; }));
  if (!mine) {
    // This claim may have been the first in line: the next one looks again.
    monitor_.NotifyAll();
    Turn none;
    none.withdrawn_ = withdrawn();
    return none;
  }
  held_ = true;
  return Turn(this);
}

void TurnQueue::Release() {
  core::Monitor::Guard guard(monitor_);
  held_ = false;
  monitor_.NotifyAll();
}

void TurnQueue::StopRequests(bool stopped) {
  core::Monitor::Guard guard(monitor_);
  requests_stopped_ = stopped;
  monitor_.NotifyAll();
}

size_t TurnQueue::Waiting() {
  core::Monitor::Guard guard(monitor_);
  return waiting_.size();
}

TurnQueue& SessionTurns() {
  // Its lock needs no destruction (core/monitor.h), so it can go with the
  // module even when a thread that the system ended at exit held it.
  static TurnQueue turns;
  return turns;
}

}  // namespace qv::wmi
