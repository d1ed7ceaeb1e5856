#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/native_watch_win.h"
#include "desktop/process_watcher.h"
#include "system/own_image_win.h"
#include "system/process_win.h"
#include "system/processes.h"

namespace qv::desktop {
namespace {

using namespace std::chrono_literals;

using system::testing::OwnExeName;

TEST(NativeWatchTimer, WaitsTimesOutAndAnInterruptIsKeptUntilRearmed) {
  NativeWatchTimer timer;
  const auto before = timer.Now();
  EXPECT_FALSE(timer.Wait(20ms));
  EXPECT_GE(timer.Now() - before, 15ms);
  timer.Interrupt();
  EXPECT_TRUE(timer.Wait(60s)) << "an interrupt made before the wait ends it at once";
  EXPECT_TRUE(timer.Wait(60s));
  timer.Rearm();
  EXPECT_FALSE(timer.Wait(1ms));
}

TEST(NativeWatchThread, RunsTheBodyAndJoins) {
  NativeWatchThread thread;
  std::atomic<DWORD> ran_on{0};
  EXPECT_FALSE(thread.Joinable());
  ASSERT_TRUE(thread.Start(
      [](void* arg) { static_cast<std::atomic<DWORD>*>(arg)->store(::GetCurrentThreadId()); },
      &ran_on));
  EXPECT_TRUE(thread.Joinable());
  EXPECT_FALSE(thread.Start([](void*) {}, nullptr)) << "one thread at a time";
  thread.Join();
  EXPECT_FALSE(thread.Joinable());
  EXPECT_NE(ran_on.load(), 0u);
  EXPECT_NE(ran_on.load(), ::GetCurrentThreadId());
}

class Recorder final : public ProcessHandler {
 public:
  void OnNewProcesses(const system::ProcessList& entries) override {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const system::ProcessEntry& e : entries) pids_.push_back(e.th32ProcessID);
  }
  std::vector<uint32_t> Pids() {
    std::lock_guard<std::mutex> guard(mutex_);
    return pids_;
  }

 private:
  std::mutex mutex_;
  std::vector<uint32_t> pids_;
};

TEST(NativeWatch, FirstPassFindsThisProcessAndStopEndsThePauseAndTheThread) {
  NativeWatchThread thread;
  NativeWatchTimer timer;
  ProcessWatcher watcher(system::SystemProcesses(), thread, timer);
  Recorder recorder;
  ASSERT_EQ(watcher.StartWatching(recorder, OwnExeName()), StartResult::Registered);
  const DWORD deadline = ::GetTickCount() + 10000;
  while (recorder.Pids().empty() && ::GetTickCount() < deadline) ::Sleep(10);
  const std::vector<uint32_t> pids = recorder.Pids();
  EXPECT_NE(std::find(pids.begin(), pids.end(), ::GetCurrentProcessId()), pids.end());
  watcher.StopWatching(OwnExeName());
  EXPECT_FALSE(thread.Joinable());
}

}  // namespace
}  // namespace qv::desktop
