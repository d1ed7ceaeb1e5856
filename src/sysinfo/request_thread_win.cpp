#include "sysinfo/request_thread_win.h"

#include <windows.h>
#include <objbase.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "core/monitor.h"

#include "win/owners.h"
#include "win/thread_name.h"
#include "win/thread_start.h"
#include "wmi/wmi_session_win.h"
#include "wmi/wmi_turns.h"

namespace qv::sysinfo {
namespace {

// A job is at most one WMI session (its turn is bounded, and a job still
// waiting for the turn at the stop is withdrawn) and a few quick system
// reads; at its end the thread joins an idle session thread, at once.
constexpr DWORD kJoinBoundMs = wmi::kTurnHoldMs + 3000;

using ThreadHandle = std::shared_ptr<win::unique_handle>;

struct RequestThreadState {
  // The fields below; environments start and end on several threads. Held
  // for quick steps only: nobody waits for a thread while holding it.
  core::Monitor lock;
  RequestQueue queue;
  ThreadHandle thread;                // the thread that serves, or last served
  std::vector<ThreadHandle> retired;  // threads past their serving, not yet joined
  win::unique_handle resumed;         // set when a stopped thread is asked to serve on
  uint32_t users = 0;
};

// Never destroyed (core/monitor.h): at process exit the system has ended the
// thread already, wherever it was.
RequestThreadState& State() {
  static RequestThreadState* const state = new RequestThreadState();
  return *state;
}

DWORD WINAPI RequestThreadMain(void*) {
  (void)win::NameCurrentThread(L"quorvane raw-data requests");
  // The thread's apartment for its whole life: each session's own
  // CoInitializeEx then answers S_FALSE and balances it at its close, so a
  // request does not pay for setting up and tearing down COM.
  win::unique_couninitialize_call com(
      SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  // The WMI sessions' thread stays between the requests' sessions while this
  // thread serves; at its end it is stopped and joined (one still inside WMI
  // for a session given up is not waited for).
  wmi::KeepSessionThread();
  RequestQueue& queue = State().queue;
  while (std::optional<RequestJob> job = queue.Next()) (*job)();
  wmi::ReleaseSessionThread();
  return 0;
}

bool Ended(const ThreadHandle& thread) {
  return ::WaitForSingleObject(thread->get(), 0) == WAIT_OBJECT_0;
}

}  // namespace

bool RetainRequestThread() {
  RequestThreadState& state = State();
  core::Monitor::Guard guard(state.lock);
  if (!state.resumed) state.resumed.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (state.queue.Resume()) {
    ++state.users;
    wmi::SessionTurns().StopRequests(false);
    if (state.resumed) (void)::SetEvent(state.resumed.get());
    return true;
  }
  // A thread that ended its serving is on its way out; the next release
  // joins it, outside this lock.
  if (state.thread) state.retired.push_back(std::move(state.thread));
  std::erase_if(state.retired, Ended);
  auto thread = std::make_shared<win::unique_handle>(win::StartThread<RequestThreadMain>(nullptr));
  if (!*thread) {
    state.queue.Stop();
    (void)state.queue.Next();  // counts the serving as ended again
    return false;
  }
  state.thread = std::move(thread);
  ++state.users;
  wmi::SessionTurns().StopRequests(false);
  return true;
}

void ReleaseRequestThread() {
  RequestThreadState& state = State();
  std::vector<ThreadHandle> joining;
  {
    core::Monitor::Guard guard(state.lock);
    if (state.users == 0 || --state.users > 0) return;
    state.queue.Stop();
    // A job still waiting for its turn ends now rather than at its bound.
    wmi::SessionTurns().StopRequests(true);
    if (state.resumed) (void)::ResetEvent(state.resumed.get());
    joining = state.retired;
    if (state.thread) joining.push_back(state.thread);
  }
  // A thread still inside a system call past the bound ends on its own when
  // the call returns, and stays the request thread until then; the module is
  // never unloaded (see its registration), so its code stays in place. A
  // thread that another environment asked to serve on is not waited for.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kJoinBoundMs);
  for (const ThreadHandle& thread : joining) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const DWORD bound = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
    if (state.resumed) {
      const HANDLE waits[] = {thread->get(), state.resumed.get()};
      if (::WaitForMultipleObjects(2, waits, FALSE, bound) != WAIT_OBJECT_0) break;
    } else if (::WaitForSingleObject(thread->get(), bound) != WAIT_OBJECT_0) {
      break;
    }
  }
  core::Monitor::Guard guard(state.lock);
  std::erase_if(state.retired, Ended);
  if (state.thread && Ended(state.thread)) state.thread.reset();
}

void PostRequestJob(RequestJob job) { State().queue.Push(std::move(job)); }

}  // namespace qv::sysinfo
