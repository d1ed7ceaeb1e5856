#include "lockdown/low_level_hook_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/input_thread_win.h"
#include "thread_stall_win.h"

namespace qv::lockdown {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

LRESULT CALLBACK PassOn(int code, WPARAM message, LPARAM event) {
  return ::CallNextHookEx(nullptr, code, message, event);
}

// Every hook the installers below installed, in order.
std::vector<HHOOK> g_installed;

HHOOK InstallPassingHook() {
  HHOOK hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, PassOn, nullptr, 0);
  if (hook != nullptr) g_installed.push_back(hook);
  return hook;
}

// Holds the install until the caller has given up on it.
HANDLE g_caller_gave_up = nullptr;
HHOOK InstallOnceTheCallerGaveUp() {
  (void)::WaitForSingleObject(g_caller_gave_up, 10000);
  return InstallPassingHook();
}

// Whether the system still knows the hook: removing it a second time fails.
// Only on the installing thread, and only for a hook nothing else owns.
bool StillInstalled(HHOOK hook) { return ::UnhookWindowsHookEx(hook) != FALSE; }

TEST(LowLevelHookSlot, AnInstallFinishingAfterItsCallerGaveUpIsRemovedAgain) {
  static LowLevelHookSlot slot;
  win::unique_handle gave_up(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(gave_up);
  g_caller_gave_up = gave_up.get();
  g_installed.clear();
  core::InputRequestQueue queue;
  auto lock = queue.Submit(slot.Install(InstallOnceTheCallerGaveUp));
  bool left_installed = true;
  bool holds = true;
  std::thread server([&] {
    queue.Serve();
    holds = slot.Holds();
    // Checked before this thread ends: the system removes a thread's hooks then.
    left_installed = !g_installed.empty() && StillInstalled(g_installed.front());
  });
  const auto deadline = Clock::now() + 50ms;
  EXPECT_FALSE(queue.Await(lock, deadline, deadline).has_value()) << "the caller gave up";
  ::SetEvent(gave_up.get());
  server.join();
  ASSERT_EQ(g_installed.size(), 1u) << "installed after the caller gave up";
  EXPECT_FALSE(holds);
  EXPECT_FALSE(left_installed) << "nothing stays installed that was answered as not installed";
}

// Runs `check` on the input thread and answers what it found.
bool OnInputThread(bool (*check)()) {
  core::InputTask task;
  task.apply = check;
  return core::RunOnInputThread(std::move(task));
}

LowLevelHookSlot& RearmedSlot() {
  static auto* slot = new LowLevelHookSlot();
  return *slot;
}

TEST(LowLevelHookSlot, AStallOfTheInputThreadInstallsTheHookAnewAndRemovesTheOld) {
  g_installed.clear();
  ASSERT_TRUE(core::RunOnInputThread(RearmedSlot().Install(InstallPassingHook)));
  ASSERT_EQ(g_installed.size(), 1u);
  static std::atomic<DWORD> input_thread{0};
  ASSERT_TRUE(OnInputThread([] {
    input_thread.store(::GetCurrentThreadId());
    return true;
  }));
  {
    // Past any LowLevelHooksTimeout Windows honours.
    test_support::Stall stall(input_thread.load(), Clock::now() + 1500ms);
    ASSERT_TRUE(stall.suspended());
  }
  // Re-armed at the thread's next tick after the stall.
  const auto deadline = Clock::now() + 10s;
  static std::atomic<std::size_t> installs{0};
  while (Clock::now() < deadline) {
    ASSERT_TRUE(OnInputThread([] {
      installs.store(g_installed.size());
      return true;
    }));
    if (installs.load() >= 2) break;
    ::Sleep(10);
  }
  ASSERT_EQ(installs.load(), 2u) << "installed anew once";
  EXPECT_TRUE(OnInputThread([] {
    return RearmedSlot().get() == g_installed[1] && !StillInstalled(g_installed[0]);
  })) << "the new hook is held and the old one removed";
  EXPECT_TRUE(core::RunOnInputThread(RearmedSlot().Remove(false)));
  EXPECT_FALSE(OnInputThread([] { return StillInstalled(g_installed[1]); }));
  core::StopInputThread();
}

// An unlock and a lock within one tick keep the tick going rather than
// stopping and starting it: a stall after them still re-arms the hook.
TEST(LowLevelHookSlot, AHookRemovedAndInstalledAgainWithinATickIsReArmedAfterAStall) {
  g_installed.clear();
  ASSERT_TRUE(core::RunOnInputThread(RearmedSlot().Install(InstallPassingHook)));
  ASSERT_TRUE(core::RunOnInputThread(RearmedSlot().Remove(false)));
  ASSERT_TRUE(core::RunOnInputThread(RearmedSlot().Install(InstallPassingHook)));
  static std::atomic<DWORD> input_thread{0};
  static std::atomic<std::size_t> installs{0};
  ASSERT_TRUE(OnInputThread([] {
    input_thread.store(::GetCurrentThreadId());
    installs.store(g_installed.size());
    return true;
  }));
  ASSERT_EQ(installs.load(), 2u);
  {
    test_support::Stall stall(input_thread.load(), Clock::now() + 1500ms);
    ASSERT_TRUE(stall.suspended());
  }
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    ASSERT_TRUE(OnInputThread([] {
      installs.store(g_installed.size());
      return true;
    }));
    if (installs.load() >= 3) break;
    ::Sleep(10);
  }
  ASSERT_EQ(installs.load(), 3u) << "installed anew once after the stall";
  EXPECT_TRUE(OnInputThread([] {
    return RearmedSlot().get() == g_installed[2] && !StillInstalled(g_installed[1]);
  })) << "the new hook is held and the old one removed";
  EXPECT_TRUE(core::RunOnInputThread(RearmedSlot().Remove(false)));
  core::StopInputThread();
}

// The input thread's id, asked of the thread itself; 0 when it did not answer.
DWORD InputThreadNow() {
  static std::atomic<DWORD> id{0};
  id.store(0);
  if (!OnInputThread([] {
        id.store(::GetCurrentThreadId());
        return true;
      }))
    return 0;
  return id.load();
}

// A second lock while the thread is held up past the install bound: the
// request is dropped, the first hook stays and goes on working, and the
// answer says so.
TEST(LowLevelHookSlot, AnInstallGivenUpAtItsBoundAnswersByTheHookThatStays) {
  static LowLevelHookSlot slot;
  g_installed.clear();
  ASSERT_TRUE(core::RunOnInputThread(slot.Install(InstallPassingHook)));
  const DWORD input_thread = InputThreadNow();
  ASSERT_NE(input_thread, 0u);
  bool again = false;
  Clock::duration waited{};
  {
    test_support::Stall stall(input_thread, Clock::now() + 3000ms);
    ASSERT_TRUE(stall.suspended());
    const auto from = Clock::now();
    again = core::RunOnInputThread(slot.Install(InstallPassingHook));
    waited = Clock::now() - from;
  }
  EXPECT_TRUE(again) << "a hook is held when the caller gives up";
  EXPECT_LT(waited, 2900ms) << "answered at the bound, not when the thread ran again";
  // The stall re-arms the hook held (the dropped request installs nothing).
  EXPECT_TRUE(OnInputThread([] { return slot.Holds() && slot.get() == g_installed.back(); }))
      << "a hook is held";
  EXPECT_TRUE(core::RunOnInputThread(slot.Remove(false)));
  EXPECT_FALSE(slot.HeldNow());
  core::StopInputThread();
}

// A hook the system removed behind the slot's back (a low-level hook past
// LowLevelHooksTimeout on Windows; Wine never does, so the test removes it
// itself): the unlock counts it as removed, and nothing is held after.
TEST(LowLevelHookSlot, AHookTheSystemAlreadyRemovedIsRemovedForTheUnlock) {
  static LowLevelHookSlot slot;
  g_installed.clear();
  ASSERT_TRUE(core::RunOnInputThread(slot.Install(InstallPassingHook)));
  ASSERT_TRUE(OnInputThread([] { return ::UnhookWindowsHookEx(slot.get()) != FALSE; }));
  EXPECT_TRUE(core::RunOnInputThread(slot.Remove(false)));
  EXPECT_FALSE(OnInputThread([] { return slot.Holds(); }));
  EXPECT_FALSE(slot.HeldNow());
  EXPECT_FALSE(core::RunOnInputThread(slot.Remove(false))) << "nothing left to remove";
  core::StopInputThread();
}

// A re-arm the system refuses keeps the hook it has, which may still be in
// place, rather than losing the lock.
bool g_refuse_installs = false;
HHOOK InstallUnlessRefused() { return g_refuse_installs ? nullptr : InstallPassingHook(); }

TEST(LowLevelHookSlot, ARefusedReArmKeepsTheHookHeld) {
  static LowLevelHookSlot slot;
  g_installed.clear();
  g_refuse_installs = false;
  ASSERT_TRUE(core::RunOnInputThread(slot.Install(InstallUnlessRefused)));
  EXPECT_TRUE(OnInputThread([] {
    g_refuse_installs = true;
    slot.Rearm();
    g_refuse_installs = false;
    return slot.Holds() && slot.get() == g_installed[0] && g_installed.size() == 1;
  }));
  EXPECT_TRUE(slot.HeldNow());
  EXPECT_TRUE(core::RunOnInputThread(slot.Remove(false)));
  EXPECT_FALSE(OnInputThread([] { return StillInstalled(g_installed[0]); })) << "and it is removed";
  core::StopInputThread();
}

// The tick timers the input thread takes from its queue, seen by a
// message hook on that thread.
std::atomic<int> g_input_ticks{0};
LRESULT CALLBACK CountTicks(int code, WPARAM removed, LPARAM message) {
  if (code >= 0 && removed == PM_REMOVE &&
      reinterpret_cast<const MSG*>(message)->message == WM_TIMER)
    ++g_input_ticks;
  return ::CallNextHookEx(nullptr, code, removed, message);
}

// The thread ticks only while a hook the system may drop is held: an idle
// thread costs nothing.
TEST(LowLevelHookSlot, TheStallTickStopsOnceNothingItWatchesIsHeld) {
  static LowLevelHookSlot slot;
  g_installed.clear();
  ASSERT_TRUE(core::RunOnInputThread(slot.Install(InstallPassingHook)));
  const DWORD input_thread = InputThreadNow();
  ASSERT_NE(input_thread, 0u);
  win::unique_hhook counter(::SetWindowsHookExW(WH_GETMESSAGE, CountTicks, nullptr, input_thread));
  ASSERT_TRUE(counter);
  g_input_ticks.store(0);
  const auto deadline = Clock::now() + 5s;
  while (g_input_ticks.load() < 3 && Clock::now() < deadline) ::Sleep(10);
  ASSERT_GE(g_input_ticks.load(), 3) << "ticking while the hook is held";
  ASSERT_TRUE(core::RunOnInputThread(slot.Remove(false)));
  const int at_removal = g_input_ticks.load();
  // An absence, so it is watched for a while: ten ticks' time, of which the
  // first may still come (the tick that finds nothing held ends it).
  ::Sleep(1000);
  EXPECT_LE(g_input_ticks.load(), at_removal + 1) << "the tick went on with nothing held";
  core::StopInputThread();
}

}  // namespace
}  // namespace qv::lockdown
