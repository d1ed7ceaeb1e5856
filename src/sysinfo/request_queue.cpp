#include "sysinfo/request_queue.h"

#include <utility>

namespace qv::sysinfo {

void RequestQueue::Push(RequestJob job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  changed_.notify_one();
}

std::optional<RequestJob> RequestQueue::Next() {
  std::deque<RequestJob> dropped;
  std::unique_lock<std::mutex> lock(mutex_);
  // Idle: nothing to bound, the thread waits for work or the stop.
  changed_.wait(lock, [&] { return stopped_ || !jobs_.empty(); });
  if (!stopped_) {
    RequestJob job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
  }
  serving_ = false;
  dropped.swap(jobs_);
  lock.unlock();
  return std::nullopt;  // the dropped jobs are destroyed outside the lock
}

void RequestQueue::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

bool RequestQueue::Resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = false;
  if (serving_) return true;
  serving_ = true;
  return false;
}

}  // namespace qv::sysinfo
