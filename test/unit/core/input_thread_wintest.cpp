#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

#include "core/input_thread_win.h"

namespace qv::core::win {
namespace {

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

bool ThreadEnded(DWORD id) {
  HANDLE thread = ::OpenThread(SYNCHRONIZE, FALSE, id);
  if (thread == nullptr) return true;  // gone entirely
  const bool ended = ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
  ::CloseHandle(thread);
  return ended;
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

TEST(InputThread, EndsOnceNothingIsHeldAndStartsAgainWhenNeeded) {
  static ThreadBoundHold hold;
  std::atomic<DWORD> ran_on{0};
  ASSERT_TRUE(RunOnInputThread(Probe(hold, ran_on, /*hold_after=*/false)));
  const DWORD first = ran_on.load();
  EXPECT_TRUE(ThreadEnded(first)) << "nothing held after the request";
  ASSERT_TRUE(RunOnInputThread(Probe(hold, ran_on, false)));
  EXPECT_NE(ran_on.load(), 0u);
  EXPECT_TRUE(ThreadEnded(ran_on.load()));
}

TEST(InputThread, ARemovalWithNoThreadRunningIsAnsweredWithoutStartingOne) {
  static ThreadBoundHold hold;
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
  EXPECT_TRUE(ThreadEnded(ran_on.load())) << "nothing held after the removal";
}

TEST(InputThread, AFailedTaskIsAnsweredFalse) {
  static ThreadBoundHold hold;
  InputTask task;
  task.client = &hold;
  task.apply = [] { return false; };
  EXPECT_FALSE(RunOnInputThread(std::move(task)));
}

}  // namespace
}  // namespace qv::core::win
