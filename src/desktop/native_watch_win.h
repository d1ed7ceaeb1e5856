// The watch engine's thread and timer on Windows: a thread joined through its
// handle, and a manual-reset event that ends the pause between passes.
#pragma once

#include <windows.h>

#include "desktop/process_watcher.h"
#include "win/owners.h"

namespace qv::desktop {

class NativeWatchThread final : public WatchThread {
 public:
  bool Start(void (*body)(void*), void* arg) override;
  void Join() override;
  bool Joinable() const override { return static_cast<bool>(thread_); }

 private:
  static DWORD WINAPI Trampoline(void* self);
  void (*body_)(void*) = nullptr;
  void* arg_ = nullptr;
  win::unique_handle thread_;
};

class NativeWatchTimer final : public WatchTimer {
 public:
  NativeWatchTimer();
  Clock::time_point Now() override { return Clock::now(); }
  bool Wait(std::chrono::milliseconds timeout) override;
  void Interrupt() override;
  void Rearm() override;

 private:
  win::unique_handle event_;
};

}  // namespace qv::desktop
