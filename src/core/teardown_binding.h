// A process-wide owner's stop at the teardown of the host environment that
// used it: the environment's cleanup hook is added once, and again by the next
// environment to use the owner after a teardown ran it, so that no thread of
// the owner posts into a torn-down environment nor outlives the module's host.
#pragma once

#include <napi.h>

namespace qv::core {

class TeardownHook {
 public:
  using Stop = void (*)();
  explicit constexpr TeardownHook(Stop stop) : stop_(stop) {}
  TeardownHook(const TeardownHook&) = delete;
  TeardownHook& operator=(const TeardownHook&) = delete;

  // Main thread, before the owner's use.
  void AddOnce(Napi::Env env);

 private:
  static void Run(void* hook);
  Stop stop_;
  bool added_ = false;
};

}  // namespace qv::core
