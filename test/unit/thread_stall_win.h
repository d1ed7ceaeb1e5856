// Test-only: holds a thread of this process suspended until a chosen time,
// as a loaded machine would starve it.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "win/owners.h"

namespace qv::test_support {

// Suspends the thread now and resumes it at `until`, from a thread of its
// own, so that the caller can block on the suspended thread meanwhile.
class Stall {
 public:
  Stall(DWORD thread_id, std::chrono::steady_clock::time_point until)
      : thread_(::OpenThread(THREAD_SUSPEND_RESUME, FALSE, thread_id)) {
    suspended_ = thread_ && ::SuspendThread(thread_.get()) != static_cast<DWORD>(-1);
    resumer_ = std::thread([this, until] {
      std::this_thread::sleep_until(until);
      Resume();
    });
  }
  Stall(const Stall&) = delete;
  Stall& operator=(const Stall&) = delete;
  ~Stall() {
    resumer_.join();
    Resume();
  }
  // True until the thread is resumed.
  bool suspended() const { return suspended_; }

 private:
  void Resume() {
    if (suspended_.exchange(false)) (void)::ResumeThread(thread_.get());
  }
  win::unique_handle thread_;
  std::atomic<bool> suspended_{false};
  std::thread resumer_;
};

}  // namespace qv::test_support
