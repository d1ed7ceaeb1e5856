#include "desktop/watch_win.h"

#include "desktop/native_watch_win.h"
#include "system/process_win.h"
#include "win/thread_start.h"

namespace qv::desktop {

bool NativeWatchThread::Start(void (*body)(void*), void* arg) {
  if (thread_) return false;
  body_ = body;
  arg_ = arg;
  thread_ = win::StartThread<&NativeWatchThread::Trampoline>(this);
  return static_cast<bool>(thread_);
}

void NativeWatchThread::Join() {
  if (!thread_) return;
  ::WaitForSingleObject(thread_.get(), INFINITE);
  thread_.reset();
}

DWORD WINAPI NativeWatchThread::Trampoline(void* self) {
  auto* thread = static_cast<NativeWatchThread*>(self);
  thread->body_(thread->arg_);
  return 0;
}

NativeWatchTimer::NativeWatchTimer() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

bool NativeWatchTimer::Wait(std::chrono::milliseconds timeout) {
  const DWORD ms = timeout.count() <= 0 ? 0 : static_cast<DWORD>(timeout.count());
  if (!event_) {
    // Without the event a stop waits for the rest of the pause.
    ::Sleep(ms);
    return false;
  }
  return ::WaitForSingleObject(event_.get(), ms) == WAIT_OBJECT_0;
}

void NativeWatchTimer::Interrupt() {
  if (event_) ::SetEvent(event_.get());
}

void NativeWatchTimer::Rearm() {
  if (event_) ::ResetEvent(event_.get());
}

ProcessWatcher& Watcher() {
  // Never destroyed. At process exit Windows ends the watch thread before the
  // module's static destructors run; an engine destroyed then would wait for
  // a thread that no longer runs while its lock may still be held. The
  // orderly stop is the host's environment teardown (desktop_binding.cpp).
  static NativeWatchThread* const thread = new NativeWatchThread();
  static NativeWatchTimer* const timer = new NativeWatchTimer();
  static ProcessWatcher* const watcher =
      new ProcessWatcher(system::SystemProcesses(), *thread, *timer);
  return *watcher;
}

}  // namespace qv::desktop
