#include "sysinfo/request_queue.h"

#include <utility>

namespace qv::sysinfo {

void RequestQueue::Push(RequestJob job) {
  core::Monitor::Guard guard(monitor_);
  jobs_.push_back(std::move(job));
  monitor_.NotifyAll();
}

std::optional<RequestJob> RequestQueue::Next() {
  std::deque<RequestJob> dropped;  // destroyed after the lock is let go
  core::Monitor::Guard guard(monitor_);
  // Idle: nothing to bound, the thread waits for work or the stop.
  monitor_.Wait(guard, [&] { return stopped_ || !jobs_.empty(); });
  if (!stopped_) {
    RequestJob job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
  }
  serving_ = false;
  dropped.swap(jobs_);
  return std::nullopt;
}

void RequestQueue::Stop() {
  core::Monitor::Guard guard(monitor_);
  stopped_ = true;
  monitor_.NotifyAll();
}

bool RequestQueue::Resume() {
  core::Monitor::Guard guard(monitor_);
  stopped_ = false;
  if (serving_) return true;
  serving_ = true;
  return false;
}

}  // namespace qv::sysinfo
