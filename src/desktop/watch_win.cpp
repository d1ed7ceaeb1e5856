#include "desktop/watch_win.h"

#include <process.h>

#include "desktop/native_watch_win.h"
#include "system/process_win.h"

namespace qv::desktop {

bool NativeWatchThread::Start(void (*body)(void*), void* arg) {
  if (thread_) return false;
  body_ = body;
  arg_ = arg;
  // A CRT thread (not a bare CreateThread) because the body uses the C++
  // runtime; a failure is an answer, not an abort.
  const uintptr_t handle =
      ::_beginthreadex(nullptr, 0, &NativeWatchThread::Trampoline, this, 0, nullptr);
  if (handle == 0) return false;
  thread_.reset(reinterpret_cast<HANDLE>(handle));
  return true;
}

void NativeWatchThread::Join() {
  if (!thread_) return;
  ::WaitForSingleObject(thread_.get(), INFINITE);
  thread_.reset();
}

unsigned __stdcall NativeWatchThread::Trampoline(void* self) {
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
  static NativeWatchThread* thread = new NativeWatchThread();
  static NativeWatchTimer* timer = new NativeWatchTimer();
  static ProcessWatcher* watcher = new ProcessWatcher(system::SystemProcesses(), *thread, *timer);
  return *watcher;
}

}  // namespace qv::desktop
