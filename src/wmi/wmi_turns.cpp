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
  std::unique_lock<std::mutex> lock(mutex_);
  const Waiter me{claim, next_order_++};
  waiting_.push_back(me);
  const bool mine = changed_.wait_until(lock, deadline, [&] { return !held_ && First(me); });
  waiting_.erase(std::find_if(waiting_.begin(), waiting_.end(),
                              [&](const Waiter& w) { return w.order == me.order; }));
  if (!mine) {
    // This claim may have been the first in line: the next one looks again.
    changed_.notify_all();
    return Turn();
  }
  held_ = true;
  return Turn(this);
}

void TurnQueue::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
  }
  changed_.notify_all();
}

size_t TurnQueue::Waiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size();
}

TurnQueue& SessionTurns() {
  // Never destroyed: at process exit a thread the system has already ended
  // may have held it.
  static TurnQueue* turns = new TurnQueue();
  return *turns;
}

}  // namespace qv::wmi
