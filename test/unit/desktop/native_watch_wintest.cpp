#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/native_watch_win.h"
#include "desktop/process.h"
#include "desktop/process_watcher.h"
#include "desktop/process_win.h"
#include "win/wide.h"

namespace qv::desktop::win {
namespace {

using namespace std::chrono_literals;

std::u16string OwnImagePath() {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::u16string(qv::win::View(path, n));
}

std::u16string OwnExeName() {
  const std::u16string path = OwnImagePath();
  return path.substr(path.rfind(u'\\') + 1);
}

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

TEST(SystemProcesses, FindsThisProcessByItsNameInAnyLetterCase) {
  const std::u16string name = OwnExeName();
  std::u16string shouted = name;
  for (char16_t& c : shouted) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
  }
  ProcessList found = {ProcessEntry{}};
  ASSERT_EQ(FindProcessesByNames(SystemProcesses(), {u"no-such-program.exe", shouted}, found),
            ProcessOpStatus::Ok);
  bool self = false;
  for (size_t i = 1; i < found.size(); ++i) {
    EXPECT_EQ(ExeFileName(found[i]), name);
    EXPECT_EQ(found[i].dwSize, sizeof(ProcessEntry));
    if (found[i].th32ProcessID == ::GetCurrentProcessId()) self = true;
  }
  EXPECT_TRUE(self);
  EXPECT_TRUE(IsProcessRunning(SystemProcesses(), name));
  EXPECT_FALSE(IsProcessRunning(SystemProcesses(), u"no-such-program.exe"));
}

TEST(SystemProcesses, LooksUpImagesAndRefusesProcessZero) {
  const ProcessImage own = LookupProcessImage(SystemProcesses(), ::GetCurrentProcessId());
  EXPECT_EQ(own.executablePath, OwnImagePath());
  EXPECT_EQ(own.processName, OwnExeName());
  const ProcessImage none = LookupProcessImage(SystemProcesses(), 0);
  EXPECT_EQ(none.processName, kProcessNoLongerAvailable);
  EXPECT_EQ(none.executablePath, kProcessNoLongerAvailable);
  EXPECT_FALSE(SystemProcesses().TerminateProcessById(0));
}

class Recorder final : public ProcessHandler {
 public:
  void OnNewProcesses(const ProcessList& entries) override {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const ProcessEntry& e : entries) pids_.push_back(e.th32ProcessID);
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
  ProcessWatcher watcher(SystemProcesses(), thread, timer);
  Recorder recorder;
  ASSERT_EQ(watcher.StartWatching(recorder, OwnExeName()), StartResult::Registered);
  const DWORD deadline = ::GetTickCount() + 10000;
  while (recorder.Pids().empty() && ::GetTickCount() < deadline) ::Sleep(10);
  const std::vector<uint32_t> pids = recorder.Pids();
  EXPECT_NE(std::find(pids.begin(), pids.end(), ::GetCurrentProcessId()), pids.end());
  watcher.StopWatching(OwnExeName());
  EXPECT_FALSE(thread.Joinable());
  EXPECT_FALSE(watcher.IsRunning());
}

}  // namespace
}  // namespace qv::desktop::win
