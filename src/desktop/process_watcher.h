// The one process-wide watch engine: a background thread that, about once a
// second, searches for the watched executable names and hands every process
// it has not seen before to the handler registered for that name.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/monitor.h"
#include "system/processes.h"

namespace qv::desktop {

// Receives the processes of one registered executable name (in any ASCII
// letter case) that a pass found for the first time. Called on the watch thread with the engine's
// lock held, so it must not call StartWatching or StopWatching. Never owned by the engine.
class ProcessHandler {
 public:
  virtual ~ProcessHandler() = default;
  virtual void OnNewProcesses(const system::ProcessList& entries) = 0;
};

// The engine's one background thread.
class WatchThread {
 public:
  virtual ~WatchThread() = default;
  // Runs body(arg) on a new thread; false when no thread could be made.
  virtual bool Start(void (*body)(void*), void* arg) = 0;
  // Waits for the started thread to end and forgets it; nothing when none.
  virtual void Join() = 0;
  virtual bool Joinable() const = 0;
};

// The steady clock and an interruptible wait for the pause between passes.
class WatchTimer {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~WatchTimer() = default;
  virtual Clock::time_point Now() = 0;
  // Waits at most timeout; may wake early. True when Interrupt was called
  // since the last Rearm (also before this wait began).
  virtual bool Wait(std::chrono::milliseconds timeout) = 0;
  virtual void Interrupt() = 0;
  virtual void Rearm() = 0;
};

enum class StartResult {
  Registered,         // registered by this call
  AlreadyRegistered,  // the name was registered already; nothing changed
  ThreadFailed,       // no watch thread could be started; the call was undone
};

// Seen key: the name as the snapshot reports it followed by the process id in
// decimal (explorer.exe and 42 give explorer.exe42).
std::u16string SeenKey(const system::ProcessEntry& entry);

class ProcessWatcher {
 public:
  static constexpr std::chrono::seconds kPause{1};

  ProcessWatcher(system::ProcessApi& processes, WatchThread& thread, WatchTimer& timer);
  ProcessWatcher(const ProcessWatcher&) = delete;
  ProcessWatcher& operator=(const ProcessWatcher&) = delete;
  // Stops the watch: the thread must not outlive the engine.
  ~ProcessWatcher();

  // Registers name -> handler (exact comparison of names). A name registered
  // while the thread runs is searched from the next pass on.
  StartResult StartWatching(ProcessHandler& handler, std::u16string name);
  // Removes the name. Removing the last one ends the watch; the call returns
  // only after the watch thread has ended.
  void StopWatching(std::u16string_view name);
  // Removes every name (host shutdown).
  void StopAll();

 private:
  using PassResult = std::map<std::u16string, system::ProcessList>;

  static void ThreadBody(void* self);
  void RunWatchLoop();
  PassResult CollectNewProcesses();  // lock_ held
  void PauseBetweenPasses();
  void EndWatchIfIdle(bool emptied);

  system::ProcessApi& processes_;
  WatchThread& thread_;
  WatchTimer& timer_;

  std::atomic<bool> running_{false};
  core::Monitor lock_;
  std::set<std::u16string> seen_keys_;
  std::vector<std::u16string> watched_names_;
  std::map<std::u16string, ProcessHandler*> handlers_;
};

}  // namespace qv::desktop
