// A thread of the bench helper's own with a message loop, which runs the
// tasks handed to it one at a time: hooks it installs are called on it, and a
// COM apartment it enters is served by its loop. Every wait is bounded.
#pragma once

#include <windows.h>

#include <process.h>

#include <functional>

#include "win/owners.h"

namespace qv::testhelper {

class LoopThread {
 public:
  static constexpr DWORD kWaitMs = 5000;

  ~LoopThread() { Stop(); }

  bool Start() {
    if (thread_) return true;
    ready_.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    done_.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!ready_ || !done_) return false;
    unsigned id = 0;
    const uintptr_t h = ::_beginthreadex(nullptr, 0, &LoopThread::Body, this, 0, &id);
    if (h == 0) return false;
    thread_.reset(reinterpret_cast<HANDLE>(h));
    id_ = id;
    return ::WaitForSingleObject(ready_.get(), kWaitMs) == WAIT_OBJECT_0;
  }

  // Runs task on the thread and returns its answer; false when the thread
  // did not answer in time, and from then on: the task it may still be
  // running is the thread's own copy, never replaced under it.
  bool Run(const std::function<bool()>& task, DWORD wait_ms = kWaitMs) {
    if (!thread_ || stuck_) return false;
    task_ = task;
    if (!::PostThreadMessageW(id_, WM_APP + 1, 0, 0)) return false;
    if (::WaitForSingleObject(done_.get(), wait_ms) != WAIT_OBJECT_0) {
      stuck_ = true;
      return false;
    }
    return answer_;
  }

  void Stop() {
    if (!thread_) return;
    ::PostThreadMessageW(id_, WM_QUIT, 0, 0);
    ::WaitForSingleObject(thread_.get(), kWaitMs);
    thread_.reset();
    ready_.reset();
    done_.reset();
  }

 private:
  static unsigned __stdcall Body(void* self) {
    auto* t = static_cast<LoopThread*>(self);
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here
    ::SetEvent(t->ready_.get());
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.hwnd == nullptr && msg.message == WM_APP + 1) {
        t->answer_ = t->task_();
        ::SetEvent(t->done_.get());
        continue;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    return 0;
  }

  qv::win::unique_handle thread_;
  qv::win::unique_handle ready_;
  qv::win::unique_handle done_;
  DWORD id_ = 0;
  std::function<bool()> task_;
  bool stuck_ = false;
  bool answer_ = false;
};

}  // namespace qv::testhelper
