#include "sysinfo/request_thread_win.h"

#include <windows.h>

#include <utility>

#include "core/monitor.h"

#include "win/owners.h"
#include "win/thread_name.h"
#include "wmi/wmi_turns.h"

namespace qv::sysinfo {
namespace {

// A job is at most one WMI session (its turn is bounded) and a few quick
// system reads.
constexpr DWORD kJoinBoundMs = wmi::kTurnHoldMs + 3000;

struct RequestThreadState {
  core::Monitor lock;  // the fields below; environments start and end on several threads
  RequestQueue queue;
  win::unique_handle thread;
  uint32_t users = 0;
};

// Its locks need no destruction (core/monitor.h): at process exit the system
// has ended the thread already, wherever it was.
RequestThreadState& State() {
  static RequestThreadState state;
  return state;
}

DWORD WINAPI RequestThreadMain(void*) {
  (void)win::NameCurrentThread(L"quorvane raw-data requests");
  RequestQueue& queue = State().queue;
  while (std::optional<RequestJob> job = queue.Next()) (*job)();
  return 0;
}

}  // namespace

bool RetainRequestThread() {
  RequestThreadState& state = State();
  core::Monitor::Guard guard(state.lock);
  if (state.queue.Resume()) {
    ++state.users;
    return true;
  }
  // A thread that ended its serving is on its way out: wait for it briefly.
  if (state.thread) {
    (void)::WaitForSingleObject(state.thread.get(), kJoinBoundMs);
    state.thread.reset();
  }
  DWORD id = 0;
  state.thread.reset(::CreateThread(nullptr, 0, RequestThreadMain, nullptr, 0, &id));
  if (!state.thread) {
    state.queue.Stop();
    (void)state.queue.Next();  // counts the serving as ended again
    return false;
  }
  ++state.users;
  return true;
}

void ReleaseRequestThread() {
  RequestThreadState& state = State();
  core::Monitor::Guard guard(state.lock);
  if (state.users == 0 || --state.users > 0) return;
  state.queue.Stop();
  if (!state.thread) return;
  // A thread still inside a system call past the bound ends on its own when
  // the call returns, and stays the request thread until then; the module is
  // never unloaded (see its registration), so its code stays in place.
  if (::WaitForSingleObject(state.thread.get(), kJoinBoundMs) == WAIT_OBJECT_0)
    state.thread.reset();
}

void PostRequestJob(RequestJob job) { State().queue.Push(std::move(job)); }

}  // namespace qv::sysinfo
