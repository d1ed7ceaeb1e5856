#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/input_thread_win.h"
#include "thread_stall_win.h"
#include "win/owners.h"

namespace qv::core {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qv::test_support::Stall;

// A hook stand-in whose state lives on the input thread, as a real hook's does.
// Clients are process-wide (the queue keeps asking every client it has seen),
// so each test's lives as long as the process.
class ThreadBoundHold final : public InputThreadClient {
 public:
  bool Holds() const override { return held; }
  void Release() override {
    released_on.store(::GetCurrentThreadId());
    held = false;
  }
  bool held = false;
  std::atomic<DWORD> released_on{0};
};

// The thread a task runs on, and whether a message queue is there to post to.
InputTask Probe(ThreadBoundHold& hold, std::atomic<DWORD>& ran_on, bool hold_after) {
  InputTask task;
  task.client = &hold;
  task.apply = [&ran_on] {
    ran_on.store(::GetCurrentThreadId());
    MSG msg;
    return ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0) != FALSE &&
           ::PeekMessageW(&msg, nullptr, WM_NULL, WM_NULL, PM_REMOVE) != FALSE;
  };
  task.commit = [&hold, hold_after] { hold.held = hold_after; };
  return task;
}

// The input thread's id, starting it when needed.
DWORD InputThreadId() {
  static ThreadBoundHold hold;
  std::atomic<DWORD> ran_on{0};
  EXPECT_TRUE(RunOnInputThread(Probe(hold, ran_on, /*hold_after=*/false)));
  return ran_on.load();
}

bool ThreadEnded(DWORD id) {
  HANDLE thread = ::OpenThread(SYNCHRONIZE, FALSE, id);
  if (thread == nullptr) return true;  // gone entirely
  const bool ended = ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
  ::CloseHandle(thread);
  return ended;
}

bool EndsWithin(DWORD id, DWORD ms) {
  win::unique_handle thread(::OpenThread(SYNCHRONIZE, FALSE, id));
  return !thread || ::WaitForSingleObject(thread.get(), ms) == WAIT_OBJECT_0;
}

TEST(InputThread, RunsTasksOnAThreadOfItsOwnWithAMessageQueue) {
  static ThreadBoundHold hold;
  std::atomic<DWORD> first{0};
  std::atomic<DWORD> second{0};
  ASSERT_TRUE(RunOnInputThread(Probe(hold, first, /*hold_after=*/true)));
  EXPECT_NE(first.load(), 0u);
  EXPECT_NE(first.load(), ::GetCurrentThreadId());
  ASSERT_TRUE(RunOnInputThread(Probe(hold, second, true)));
  EXPECT_EQ(second.load(), first.load()) << "one thread while something is held";
  StopInputThread();
  EXPECT_EQ(hold.released_on.load(), first.load()) << "let go on the input thread itself";
  EXPECT_TRUE(ThreadEnded(first.load())) << "joined at stop";
}

TEST(InputThread, StaysFromItsFirstUseUntilStoppedAlsoWithNothingHeld) {
  static ThreadBoundHold hold;
  std::atomic<DWORD> ran_on{0};
  ASSERT_TRUE(RunOnInputThread(Probe(hold, ran_on, /*hold_after=*/false)));
  const DWORD first = ran_on.load();
  EXPECT_FALSE(ThreadEnded(first)) << "nothing held after the request, and the thread stays";
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(RunOnInputThread(Probe(hold, ran_on, false)));
    ASSERT_EQ(ran_on.load(), first) << "the same thread for every request";
  }
  StopInputThread();
  EXPECT_TRUE(ThreadEnded(first)) << "joined at stop";
  ASSERT_TRUE(RunOnInputThread(Probe(hold, ran_on, false)));
  EXPECT_NE(ran_on.load(), first) << "started again at the next use";
  StopInputThread();
}

// Ends the next thread this process starts before its start routine runs:
// an input thread that is gone before it is ready. A TLS callback of this
// executable runs in every new thread first, under the loader's lock, so it
// only queues the end; the thread runs its queued APCs once the loader is
// done with it, before its start routine.
std::atomic<bool> g_end_next_thread{false};
void CALLBACK EndThisThread(ULONG_PTR) { ::ExitThread(0); }
void NTAPI EndNextThread(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH && g_end_next_thread.exchange(false))
    (void)::QueueUserAPC(EndThisThread, ::GetCurrentThread(), 0);
}
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK qv_end_next_thread =
    EndNextThread;

TEST(InputThread, AThreadGoneBeforeItWasReadyIsStartedAgainAtTheNextRequest) {
  static ThreadBoundHold hold;
  StopInputThread();
  std::atomic<DWORD> ran_on{0};
  g_end_next_thread.store(true);
  EXPECT_FALSE(RunOnInputThread(Probe(hold, ran_on, /*hold_after=*/false)));
  ASSERT_FALSE(g_end_next_thread.load()) << "the TLS callback ran in the new thread";
  EXPECT_EQ(ran_on.load(), 0u);
  ASSERT_TRUE(RunOnInputThread(Probe(hold, ran_on, false))) << "a new thread serves it";
  EXPECT_NE(ran_on.load(), 0u);
  StopInputThread();
}

TEST(InputThread, IsNamedForDebuggersAndTests) {
  using GetThreadDescriptionFn = HRESULT WINAPI(HANDLE, PWSTR*);
  auto* get_description = reinterpret_cast<GetThreadDescriptionFn*>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (get_description == nullptr) GTEST_SKIP() << "this system cannot name threads";
  const DWORD id = InputThreadId();
  win::unique_handle thread(::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id));
  ASSERT_TRUE(thread);
  PWSTR name = nullptr;
  ASSERT_TRUE(SUCCEEDED(get_description(thread.get(), &name)));
  win::unique_hlocal_string owned(name);
  EXPECT_EQ(std::wstring(name), std::wstring(kInputThreadName));
  StopInputThread();
}

TEST(InputThread, ARemovalWithNoThreadRunningIsAnsweredWithoutStartingOne) {
  static ThreadBoundHold hold;
  StopInputThread();
  std::atomic<bool> ran{false};
  InputTask removal;
  removal.client = &hold;
  removal.answer_when_idle = false;
  removal.apply = [&ran] {
    ran.store(true);
    return true;
  };
  EXPECT_FALSE(RunOnInputThread(std::move(removal)));
  EXPECT_FALSE(ran.load()) << "nothing is held without a thread: no thread was started";

  // With the thread running for a held hook, the removal does run there.
  std::atomic<DWORD> ran_on{0};
  ASSERT_TRUE(RunOnInputThread(Probe(hold, ran_on, /*hold_after=*/true)));
  InputTask release;
  release.client = &hold;
  release.answer_when_idle = false;
  release.apply = [&ran] {
    ran.store(true);
    hold.held = false;
    return true;
  };
  EXPECT_TRUE(RunOnInputThread(std::move(release)));
  EXPECT_TRUE(ran.load());
  EXPECT_FALSE(ThreadEnded(ran_on.load())) << "the thread stays after the removal";
  StopInputThread();
}

TEST(InputThread, AFailedTaskIsAnsweredFalse) {
  static ThreadBoundHold hold;
  InputTask task;
  task.client = &hold;
  task.apply = [] { return false; };
  EXPECT_FALSE(RunOnInputThread(std::move(task)));
}

// Held up past the install bound: an install is dropped, as answered; a
// removal is waited for and its true outcome given.
TEST(InputThread, AStalledThreadDropsALateInstallAndCompletesARemoval) {
  static ThreadBoundHold hold;
  const DWORD id = InputThreadId();
  std::atomic<bool> installed{false};
  {
    Stall stall(id, Clock::now() + 4s);
    ASSERT_TRUE(stall.suspended());
    InputTask install;
    install.client = &hold;
    install.apply = [&installed] {
      installed.store(true);
      return true;
    };
    install.commit = [] { hold.held = true; };
    const auto from = Clock::now();
    EXPECT_FALSE(RunOnInputThread(std::move(install)));
    EXPECT_GE(Clock::now() - from, 2s) << "waited for the install bound";
    EXPECT_TRUE(stall.suspended()) << "answered before the resume";
  }
  // A request after the resume runs after the dropped one would have.
  EXPECT_NE(InputThreadId(), 0u);
  EXPECT_FALSE(installed.load()) << "dropped, never run";
  EXPECT_FALSE(hold.held);

  hold.held = true;  // as if installed; read and changed on the input thread only from here
  std::atomic<DWORD> removed_on{0};
  {
    Stall stall(id, Clock::now() + 3s);
    ASSERT_TRUE(stall.suspended());
    InputTask removal;
    removal.client = &hold;
    removal.answer_when_idle = false;
    removal.apply = [&removed_on] {
      removed_on.store(::GetCurrentThreadId());
      hold.held = false;
      return true;
    };
    const auto from = Clock::now();
    EXPECT_TRUE(RunOnInputThread(std::move(removal))) << "waited for past the install bound";
    EXPECT_GE(Clock::now() - from, 2500ms) << "the thread was held up meanwhile";
  }
  EXPECT_EQ(removed_on.load(), id);
  StopInputThread();
}

// What is left of a thread that outlives the join bound: teardown returns
// within the bound, requests meanwhile are answered false, and once the
// thread has ended the next request starts a fresh one.
TEST(InputThread, AThreadOutlivingTheJoinBoundIsNotWaitedForAndEndsOnItsOwn) {
  static ThreadBoundHold hold;
  std::atomic<DWORD> ran_on{0};
  ASSERT_TRUE(RunOnInputThread(Probe(hold, ran_on, /*hold_after=*/true)));
  const DWORD id = ran_on.load();
  {
    Stall stall(id, Clock::now() + 6s);
    ASSERT_TRUE(stall.suspended());
    const auto from = Clock::now();
    StopInputThread();
    EXPECT_LT(Clock::now() - from, 4s) << "teardown is bounded";
    EXPECT_FALSE(ThreadEnded(id));
    std::atomic<DWORD> late{0};
    EXPECT_FALSE(RunOnInputThread(Probe(hold, late, true))) << "no second thread meanwhile";
    EXPECT_EQ(late.load(), 0u);
  }
  ASSERT_TRUE(EndsWithin(id, 10000)) << "it ends once it runs again";
  EXPECT_EQ(hold.released_on.load(), id) << "letting go of its hold on its own thread";
  ASSERT_TRUE(RunOnInputThread(Probe(hold, ran_on, false)));
  EXPECT_NE(ran_on.load(), id);
  StopInputThread();
}

}  // namespace
}  // namespace qv::core
