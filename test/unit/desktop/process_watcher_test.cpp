#include "desktop/process_watcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "desktop/fakes.h"

namespace qv::desktop {
namespace {

using namespace std::chrono_literals;
using testing::Entry;
using testing::FakeProcesses;
using testing::FakeTimer;
using testing::StdWatchThread;

// Records what it was handed; shares a log with other handlers to show order.
class Recorder final : public ProcessHandler {
 public:
  Recorder(std::string label, std::vector<std::string>* order = nullptr)
      : label_(std::move(label)), order_(order) {}
  void OnNewProcesses(const system::ProcessList& entries) override {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<uint32_t> pids;
    for (const system::ProcessEntry& e : entries) pids.push_back(e.th32ProcessID);
    calls_.push_back(pids);
    if (order_) order_->push_back(label_);
  }
  std::vector<std::vector<uint32_t>> Calls() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return calls_;
  }

 private:
  std::string label_;
  std::vector<std::string>* order_;
  mutable std::mutex mutex_;
  std::vector<std::vector<uint32_t>> calls_;
};

using Calls = std::vector<std::vector<uint32_t>>;

class ProcessWatcherTest : public ::testing::Test {
 protected:
  FakeProcesses processes;
  FakeTimer timer;
  StdWatchThread thread;
  ProcessWatcher watcher{processes, thread, timer};
};

TEST(SeenKey, IsTheReportedNameFollowedByTheDecimalPid) {
  EXPECT_EQ(SeenKey(Entry(u"explorer.exe", 42)), u"explorer.exe42");
  EXPECT_EQ(SeenKey(Entry(u"EXPLORER.EXE", 0)), u"EXPLORER.EXE0");
  EXPECT_EQ(SeenKey(Entry(u"a.exe", 4294967295u)), u"a.exe4294967295");
}

TEST_F(ProcessWatcherTest, FirstPassHandsOverRunningProcessesThenOnlyNewOnes) {
  Recorder shell("shell");
  processes.SetSnapshot(
      {Entry(u"explorer.exe", 8), Entry(u"svchost.exe", 9), Entry(u"explorer.exe", 12)});
  ASSERT_EQ(watcher.StartWatching(shell, u"explorer.exe"), StartResult::Registered);
  EXPECT_TRUE(thread.Joinable());
  ASSERT_TRUE(timer.AwaitWaits(1));
  EXPECT_EQ(shell.Calls(), (Calls{{8, 12}}));

  // Both keep running: nothing is handed over again.
  timer.Tick();
  ASSERT_TRUE(timer.AwaitWaits(2));
  EXPECT_EQ(shell.Calls(), (Calls{{8, 12}}));

  // One ends, a new one starts: only the new one is handed over.
  processes.SetSnapshot({Entry(u"explorer.exe", 12), Entry(u"explorer.exe", 20)});
  timer.Tick();
  ASSERT_TRUE(timer.AwaitWaits(3));
  EXPECT_EQ(shell.Calls(), (Calls{{8, 12}, {20}}));

  // The ended one was forgotten: its id seen again is a new process.
  processes.SetSnapshot(
      {Entry(u"explorer.exe", 8), Entry(u"explorer.exe", 12), Entry(u"explorer.exe", 20)});
  timer.Tick();
  ASSERT_TRUE(timer.AwaitWaits(4));
  EXPECT_EQ(shell.Calls(), (Calls{{8, 12}, {20}, {8}}));

  watcher.StopWatching(u"explorer.exe");
  EXPECT_TRUE(thread.Ended());
}

TEST_F(ProcessWatcherTest, AfterAFailedOrEmptySearchEveryProcessIsNewAgain) {
  Recorder shell("shell");
  processes.SetSnapshot({Entry(u"explorer.exe", 8)});
  watcher.StartWatching(shell, u"explorer.exe");
  ASSERT_TRUE(timer.AwaitWaits(1));

  int waits = 1;
  const std::vector<std::pair<system::ProcessOpStatus, std::vector<system::ProcessEntry>>>
      interruptions = {
          {system::ProcessOpStatus::SnapshotFailed, {Entry(u"explorer.exe", 8)}},
          {system::ProcessOpStatus::FirstEntryFailed, {Entry(u"explorer.exe", 8)}},
          {system::ProcessOpStatus::Ok, {Entry(u"svchost.exe", 4)}},
      };
  Calls expected{{8}};
  for (const auto& [status, entries] : interruptions) {
    processes.SetSnapshot(entries, status);
    timer.Tick();
    ASSERT_TRUE(timer.AwaitWaits(++waits));
    EXPECT_EQ(shell.Calls(), expected) << "nothing from the interrupted pass";
    // The same process is handed over again by the next pass that finds it.
    processes.SetSnapshot({Entry(u"explorer.exe", 8)});
    timer.Tick();
    ASSERT_TRUE(timer.AwaitWaits(++waits));
    expected.push_back({8});
    EXPECT_EQ(shell.Calls(), expected);
  }
}

// An image keeps the letter case it was started with: every new process of
// the name, whatever its case, reaches the name's handler in one call per
// pass, and each is handed over once.
TEST_F(ProcessWatcherTest, ReportedNamesInOtherLetterCasesReachTheHandlerInOneCall) {
  Recorder shell("shell"), other("other");
  processes.SetSnapshot(
      {Entry(u"EXPLORER.EXE", 8), Entry(u"Explorer.exe", 12), Entry(u"explorer.exe", 16)});
  watcher.StartWatching(shell, u"explorer.exe");
  watcher.StartWatching(other, u"b.exe");
  ASSERT_TRUE(timer.AwaitWaits(1));
  EXPECT_EQ(shell.Calls(), (Calls{{8, 12, 16}}));
  processes.SetSnapshot(
      {Entry(u"EXPLORER.EXE", 8), Entry(u"eXpLoReR.eXe", 20), Entry(u"B.EXE", 24)});
  timer.Tick();
  ASSERT_TRUE(timer.AwaitWaits(2));
  EXPECT_EQ(shell.Calls(), (Calls{{8, 12, 16}, {20}}));
  EXPECT_EQ(other.Calls(), (Calls{{24}}));
}

TEST_F(ProcessWatcherTest, DispatchOrderWithinOnePass) {
  std::vector<std::string> order;
  Recorder zed("Z", &order), lower_a("a", &order), upper_b("B", &order);
  processes.SetSnapshot({Entry(u"other.exe", 2)});
  watcher.StartWatching(zed, u"z.exe");
  ASSERT_TRUE(timer.AwaitWaits(1));
  watcher.StartWatching(lower_a, u"a.exe");
  watcher.StartWatching(upper_b, u"B.exe");
  // "B.exe" sorts before "a.exe" and "z.exe" by code unit.
  processes.SetSnapshot(
      {Entry(u"a.exe", 4), Entry(u"z.exe", 8), Entry(u"B.exe", 12), Entry(u"a.exe", 16)});
  timer.Tick();
  ASSERT_TRUE(timer.AwaitWaits(2));
  EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "Z"}));
  EXPECT_EQ(zed.Calls(), (Calls{{8}}));
  EXPECT_EQ(lower_a.Calls(), (Calls{{4, 16}}));
  EXPECT_EQ(upper_b.Calls(), (Calls{{12}}));
}

TEST_F(ProcessWatcherTest, NameRegisteredWhileRunningIsSearchedFromTheNextPass) {
  Recorder a("a"), b("b");
  processes.SetSnapshot({Entry(u"a.exe", 4), Entry(u"b.exe", 8)});
  watcher.StartWatching(a, u"a.exe");
  ASSERT_TRUE(timer.AwaitWaits(1));
  EXPECT_EQ(a.Calls(), (Calls{{4}}));
  EXPECT_EQ(watcher.StartWatching(b, u"b.exe"), StartResult::Registered);
  EXPECT_TRUE(b.Calls().empty());
  timer.Tick();
  ASSERT_TRUE(timer.AwaitWaits(2));
  EXPECT_EQ(b.Calls(), (Calls{{8}}));
  EXPECT_EQ(a.Calls(), (Calls{{4}}));
  EXPECT_EQ(thread.Starts(), 1) << "one watch thread serves every name";
}

TEST_F(ProcessWatcherTest, RegisteringANameTwiceChangesNothing) {
  Recorder first("first"), second("second");
  processes.SetSnapshot({Entry(u"a.exe", 4)});
  EXPECT_EQ(watcher.StartWatching(first, u"a.exe"), StartResult::Registered);
  EXPECT_EQ(watcher.StartWatching(second, u"a.exe"), StartResult::AlreadyRegistered);
  ASSERT_TRUE(timer.AwaitWaits(1));
  EXPECT_EQ(first.Calls(), (Calls{{4}}));
  EXPECT_TRUE(second.Calls().empty());
  // Names are compared exactly: another letter case is another name.
  EXPECT_EQ(watcher.StartWatching(second, u"A.exe"), StartResult::Registered);
}

TEST_F(ProcessWatcherTest, StoppingOneNameKeepsTheWatchForTheOthers) {
  Recorder a("a"), b("b");
  processes.SetSnapshot({Entry(u"a.exe", 4), Entry(u"b.exe", 8)});
  watcher.StartWatching(a, u"a.exe");
  watcher.StartWatching(b, u"b.exe");
  // The first pass may run before b.exe is registered: pass on until a pass
  // has seen both names.
  int waits = 1;
  ASSERT_TRUE(timer.AwaitWaits(waits));
  if (b.Calls().empty()) {
    timer.Tick();
    ASSERT_TRUE(timer.AwaitWaits(++waits));
  }
  ASSERT_EQ(a.Calls(), (Calls{{4}}));
  ASSERT_EQ(b.Calls(), (Calls{{8}}));
  watcher.StopWatching(u"a.exe");
  EXPECT_TRUE(thread.Joinable());
  processes.SetSnapshot(
      {Entry(u"a.exe", 4), Entry(u"a.exe", 12), Entry(u"b.exe", 8), Entry(u"b.exe", 16)});
  timer.Tick();
  ASSERT_TRUE(timer.AwaitWaits(++waits));
  EXPECT_EQ(b.Calls(), (Calls{{8}, {16}}));
  EXPECT_FALSE(thread.Ended());
  EXPECT_EQ(a.Calls(), (Calls{{4}})) << "a.exe gets nothing after its stop";
}

TEST_F(ProcessWatcherTest, NameReRegisteredBetweenPassesFindsItsProcessesAlreadySeen) {
  Recorder a("a"), b("b");
  processes.SetSnapshot({Entry(u"a.exe", 4), Entry(u"b.exe", 8)});
  watcher.StartWatching(b, u"b.exe");
  ASSERT_TRUE(timer.AwaitWaits(1));
  watcher.StartWatching(a, u"a.exe");
  timer.Tick();
  ASSERT_TRUE(timer.AwaitWaits(2));
  const Calls a_before = a.Calls();
  ASSERT_EQ(a_before, (Calls{{4}}));
  watcher.StopWatching(u"a.exe");
  watcher.StartWatching(a, u"a.exe");
  timer.Tick();
  ASSERT_TRUE(timer.AwaitWaits(3));
  EXPECT_EQ(a.Calls(), a_before) << "seen keys are shared by every name";
}

TEST_F(ProcessWatcherTest, StopOfTheLastNameEmptiesTheEngineAndJoinsTheThread) {
  Recorder a("a");
  processes.SetSnapshot({Entry(u"a.exe", 4)});
  watcher.StartWatching(a, u"a.exe");
  ASSERT_TRUE(timer.AwaitWaits(1));
  // The thread is in its pause; the stop interrupts it, no tick is given.
  watcher.StopWatching(u"a.exe");
  EXPECT_TRUE(thread.Ended());
  EXPECT_FALSE(thread.Joinable());

  // The engine starts afresh, its seen processes forgotten: the same process
  // is handed over again.
  watcher.StartWatching(a, u"a.exe");
  ASSERT_TRUE(timer.AwaitWaits(2));
  EXPECT_EQ(a.Calls(), (Calls{{4}, {4}}));
  EXPECT_EQ(thread.Starts(), 2);
}

TEST_F(ProcessWatcherTest, StopOnAnIdleEngineChangesNothing) {
  watcher.StopWatching(u"a.exe");
  EXPECT_EQ(thread.Starts(), 0);
  EXPECT_EQ(processes.Walks(), 0);
}

// A handler that holds the pass (and so the engine's lock) until released.
class BlockingHandler final : public ProcessHandler {
 public:
  void OnNewProcesses(const system::ProcessList&) override {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    log_.push_back("pass ended");
  }
  bool AwaitEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return entered_; });
  }
  void Release() {
    std::lock_guard<std::mutex> guard(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  void Log(std::string line) {
    std::lock_guard<std::mutex> guard(mutex_);
    log_.push_back(std::move(line));
    changed_.notify_all();
  }
  bool AwaitLogged() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return !log_.empty(); });
  }
  std::vector<std::string> TheLog() {
    std::lock_guard<std::mutex> guard(mutex_);
    return log_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
  std::vector<std::string> log_;
};

TEST_F(ProcessWatcherTest, StopDuringAPassWaitsForThePassAndTheThread) {
  BlockingHandler handler;
  processes.SetSnapshot({Entry(u"a.exe", 4)});
  watcher.StartWatching(handler, u"a.exe");
  ASSERT_TRUE(handler.AwaitEntered());
  std::thread stopper([&] {
    handler.Log("stop called");
    watcher.StopWatching(u"a.exe");
    handler.Log(thread.Ended() ? "stop returned after the thread ended" : "stop returned early");
  });
  // Release the pass only once the stop is under way.
  ASSERT_TRUE(handler.AwaitLogged());
  handler.Release();
  stopper.join();
  EXPECT_EQ(handler.TheLog(), (std::vector<std::string>{"stop called", "pass ended",
                                                        "stop returned after the thread ended"}));
  EXPECT_FALSE(thread.Joinable());
}

TEST_F(ProcessWatcherTest, PauseIsOneSecondAfterThePassAndAnEarlyWakeSleepsTheRest) {
  Recorder a("a");
  processes.SetSnapshot({Entry(u"a.exe", 4)});
  watcher.StartWatching(a, u"a.exe");
  ASSERT_TRUE(timer.AwaitWaits(1));
  const int walks = processes.Walks();
  timer.Release(300ms);  // woke early
  ASSERT_TRUE(timer.AwaitWaits(2));
  EXPECT_EQ(processes.Walks(), walks) << "no pass after an early wake";
  timer.Release(699ms);
  ASSERT_TRUE(timer.AwaitWaits(3));
  EXPECT_EQ(processes.Walks(), walks);
  timer.Release(1ms);
  ASSERT_TRUE(timer.AwaitWaits(4));
  EXPECT_EQ(processes.Walks(), walks + 1);
  const auto timeouts = timer.Timeouts();
  ASSERT_GE(timeouts.size(), 4u);
  EXPECT_EQ(timeouts[0], 1000ms);
  EXPECT_EQ(timeouts[1], 700ms);
  EXPECT_EQ(timeouts[2], 1ms);
  EXPECT_EQ(timeouts[3], 1000ms);
}

TEST_F(ProcessWatcherTest, AThreadThatCannotStartUndoesTheRegistration) {
  Recorder a("a");
  processes.SetSnapshot({Entry(u"a.exe", 4)});
  thread.FailNextStart();
  EXPECT_EQ(watcher.StartWatching(a, u"a.exe"), StartResult::ThreadFailed);
  EXPECT_FALSE(thread.Joinable());
  EXPECT_EQ(processes.Walks(), 0);
  // Nothing is left half-registered: the name registers anew (not as
  // already registered) and the next start works.
  EXPECT_EQ(watcher.StartWatching(a, u"a.exe"), StartResult::Registered);
  ASSERT_TRUE(timer.AwaitWaits(1));
  EXPECT_EQ(a.Calls(), (Calls{{4}}));
}

TEST(ProcessWatcherLifetime, DestroyingTheEngineStopsItsThread) {
  FakeProcesses processes;
  FakeTimer timer;
  StdWatchThread thread;
  Recorder a("a");
  processes.SetSnapshot({Entry(u"a.exe", 4)});
  {
    ProcessWatcher watcher(processes, thread, timer);
    watcher.StartWatching(a, u"a.exe");
    ASSERT_TRUE(timer.AwaitWaits(1));
  }
  EXPECT_TRUE(thread.Ended());
  EXPECT_FALSE(thread.Joinable());
}

}  // namespace
}  // namespace qv::desktop
