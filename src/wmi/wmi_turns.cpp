#include "wmi/wmi_turns.h"

#include <algorithm>
#include <utility>

namespace qv::wmi {

TurnQueue::Turn::~Turn() {
  if (queue_ != nullptr) queue_->Release();
}

bool TurnQueue::First(const Waiter& waiter, std::chrono::steady_clock::time_point now) const {
  const auto earlier = [](const Waiter& a, const Waiter& b) {
    return a.since < b.since || (a.since == b.since && a.order < b.order);
  };
  // The aged claims are those waiting longest, so this is one order: the
  // aged by how long they waited, then the others by urgency and arrival.
  const bool aged = now - waiter.since >= age_;
  for (const Waiter& other : waiting_) {
    if (other.order == waiter.order) continue;
    const bool other_aged = now - other.since >= age_;
    if (other_aged && earlier(other, waiter)) return false;
    if (aged && earlier(waiter, other)) continue;
    if (other.claim > waiter.claim || (other.claim == waiter.claim && other.order < waiter.order))
      return false;
  }
  return true;
}

TurnQueue::Ticket::~Ticket() {
  if (queue_ != nullptr) queue_->Leave(order_);
}

TurnQueue::Turn TurnQueue::Ticket::Wait(std::chrono::steady_clock::time_point deadline) {
  TurnQueue* const queue = std::exchange(queue_, nullptr);
  return queue != nullptr ? queue->WaitFor(order_, deadline) : Turn();
}

TurnQueue::Ticket TurnQueue::Claim(TurnClaim claim, std::chrono::steady_clock::time_point since) {
  core::Monitor::Guard guard(monitor_);
  const uint64_t order = next_order_++;
  waiting_.push_back(Waiter{claim, order, since});
  return Ticket(this, order);
}

std::vector<TurnQueue::Waiter>::iterator TurnQueue::Find(uint64_t order) {
  return std::find_if(waiting_.begin(), waiting_.end(),
                      [&](const Waiter& w) { return w.order == order; });
}

TurnQueue::Turn TurnQueue::WaitFor(uint64_t order, std::chrono::steady_clock::time_point deadline) {
  core::Monitor::Guard guard(monitor_);
  const Waiter me = *Find(order);
  const auto withdrawn = [&] { return me.claim == TurnClaim::kRequest && requests_stopped_; };
  // Ages change the order only when the turn is let go, which wakes every
  // waiter, and a free turn is taken at once: no wait for an age is needed.
  const bool mine = monitor_.WaitUntil(guard, deadline, [&] {
    return withdrawn() || (!held_ && First(me, std::chrono::steady_clock::now()));
  }) && !withdrawn();
  waiting_.erase(Find(order));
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

void TurnQueue::Leave(uint64_t order) {
  core::Monitor::Guard guard(monitor_);
  waiting_.erase(Find(order));
  // It may have been the first in line.
  monitor_.NotifyAll();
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

namespace {
thread_local std::optional<std::chrono::steady_clock::time_point> t_request_made;
}  // namespace

RequestScope::RequestScope(std::chrono::steady_clock::time_point made) : outer_(t_request_made) {
  t_request_made = made;
}

RequestScope::~RequestScope() { t_request_made = outer_; }

bool InRequest() { return t_request_made.has_value(); }

std::chrono::steady_clock::time_point TurnSince(TurnClaim claim) {
  if (claim == TurnClaim::kRequest && t_request_made) return *t_request_made;
  return std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point TurnDeadline(TurnClaim claim) {
  return TurnSince(claim) + std::chrono::milliseconds(TurnWaitMs(claim));
}

TurnQueue& SessionTurns() {
  // Never destroyed (core/monitor.h): a thread that the system ended at exit
  // may have held it.
  static TurnQueue* const turns = new TurnQueue();
  return *turns;
}

}  // namespace qv::wmi
