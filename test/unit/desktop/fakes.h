// Test doubles for desktop control: the process list (system/fake_processes.h),
// a timer whose pauses end only when the test says so, and a real thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/process_watcher.h"
#include "system/fake_processes.h"

namespace qv::desktop::testing {

using system::testing::Entry;
using system::testing::FakeProcesses;

// Each pause of the engine is one numbered wait that ends when the test
// releases it (moving the clock on by a chosen amount) or interrupts it.
class FakeTimer final : public WatchTimer {
 public:
  Clock::time_point Now() override {
    std::lock_guard<std::mutex> guard(mutex_);
    return now_;
  }
  bool Wait(std::chrono::milliseconds timeout) override {
    std::unique_lock<std::mutex> lock(mutex_);
    timeouts_.push_back(timeout);
    const int mine = ++waits_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return interrupted_ || releases_ >= mine; });
    return interrupted_;
  }
  void Interrupt() override {
    std::lock_guard<std::mutex> guard(mutex_);
    interrupted_ = true;
    changed_.notify_all();
  }
  void Rearm() override {
    std::lock_guard<std::mutex> guard(mutex_);
    interrupted_ = false;
  }

  // Ends the current wait after moving the clock on by `elapsed`.
  void Release(std::chrono::milliseconds elapsed) {
    std::lock_guard<std::mutex> guard(mutex_);
    now_ += elapsed;
    ++releases_;
    changed_.notify_all();
  }
  // Ends the current pause in full: the next pass follows.
  void Tick() { Release(std::chrono::seconds(1)); }
  // True once the engine has entered its n-th wait (that is, after n passes
  // when every pause was ticked in full); false after five seconds.
  bool AwaitWaits(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return waits_ >= n; });
  }
  int Waits() {
    std::lock_guard<std::mutex> guard(mutex_);
    return waits_;
  }
  std::vector<std::chrono::milliseconds> Timeouts() {
    std::lock_guard<std::mutex> guard(mutex_);
    return timeouts_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Clock::time_point now_{std::chrono::hours(1)};
  int waits_ = 0;
  int releases_ = 0;
  bool interrupted_ = false;
  std::vector<std::chrono::milliseconds> timeouts_;
};

class StdWatchThread final : public WatchThread {
 public:
  ~StdWatchThread() override { Join(); }
  bool Start(void (*body)(void*), void* arg) override {
    if (fail_next_.exchange(false)) return false;
    ended_ = false;
    ++starts_;
    thread_ = std::thread([this, body, arg] {
      body(arg);
      ended_ = true;
    });
    return true;
  }
  void Join() override {
    if (thread_.joinable()) thread_.join();
  }
  bool Joinable() const override { return thread_.joinable(); }

  void FailNextStart() { fail_next_ = true; }
  bool Ended() const { return ended_; }
  int Starts() const { return starts_; }

 private:
  std::thread thread_;
  std::atomic<bool> fail_next_{false};
  std::atomic<bool> ended_{false};
  std::atomic<int> starts_{0};
};

}  // namespace qv::desktop::testing
