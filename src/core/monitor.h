// The add-on's one lock: a lock with one condition. On Windows it is an SRW
// lock and a condition variable, which need no kernel object and have nothing
// to destroy; elsewhere (the unit tests) the standard library's pair.
//
// The objects every environment of the process shares (queues, hook slots,
// the watch engine, the system sources) follow one rule as well: made on first
// use and never destroyed, `static T* const x = new T(...)`. The add-on stays
// loaded until the process ends (it pins itself at registration,
// core/host_binding_win.cpp), and by the time a module's static
// destructors run there the system has ended every other thread wherever it
// was, perhaps holding a lock a destructor would wait for; the orderly stop is
// each environment's teardown. Only what has nothing to destroy (tables of
// looked-up functions, a Monitor on Windows, an atomic) is a plain static.
#pragma once

#include <chrono>

#ifdef _WIN32
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#endif

namespace qv::core {

class Monitor {
 public:
  Monitor() = default;
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // Holds the lock for one scope.
  class Guard {
   public:
    explicit Guard(Monitor& monitor) : monitor_(monitor) { monitor_.Lock(); }
    ~Guard() { monitor_.Unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    friend class Monitor;
    Monitor& monitor_;
  };

  // With the lock held (by `guard`): waits until pred() holds, or the
  // deadline; returns pred() at the end.
  template <typename Pred>
  bool WaitUntil(Guard& guard, std::chrono::steady_clock::time_point deadline, Pred pred) {
    while (!pred()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
      WaitFor(guard, static_cast<unsigned long>(left < 0x7fffffff ? left : 0x7fffffff));
    }
    return true;
  }

  // With the lock held: waits, unbounded, until pred() holds. For a thread
  // that is idle until there is work.
  template <typename Pred>
  void Wait(Guard& guard, Pred pred) {
    while (!pred()) WaitFor(guard, kForever);
  }

  void NotifyAll() noexcept {
#ifdef _WIN32
    ::WakeAllConditionVariable(&condition_);
#else
    condition_.notify_all();
#endif
  }

 private:
  static constexpr unsigned long kForever = 0xFFFFFFFFul;

#ifdef _WIN32
  void Lock() noexcept { ::AcquireSRWLockExclusive(&lock_); }
  void Unlock() noexcept { ::ReleaseSRWLockExclusive(&lock_); }
  void WaitFor(Guard&, unsigned long ms) noexcept {
    (void)::SleepConditionVariableSRW(&condition_, &lock_, ms == kForever ? INFINITE : ms, 0);
  }
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
#else
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  void WaitFor(Guard&, unsigned long ms) {
    std::unique_lock<std::mutex> held(lock_, std::adopt_lock);
    if (ms == kForever) {
      condition_.wait(held);
    } else {
      condition_.wait_for(held, std::chrono::milliseconds(ms));
    }
    held.release();
  }
  std::mutex lock_;
  std::condition_variable condition_;
#endif
};

}  // namespace qv::core
