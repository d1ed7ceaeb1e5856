#include "desktop/process_watcher.h"

#include <algorithm>
#include <string>

#include "core/text.h"

namespace qv::desktop {

std::u16string SeenKey(const system::ProcessEntry& entry) {
  std::u16string key(system::ExeFileName(entry));
  key += core::AsciiToUtf16(std::to_string(entry.th32ProcessID));
  return key;
}

ProcessWatcher::ProcessWatcher(system::ProcessApi& processes, WatchThread& thread,
                               WatchTimer& timer)
    : processes_(processes), thread_(thread), timer_(timer) {}

ProcessWatcher::~ProcessWatcher() { StopAll(); }

StartResult ProcessWatcher::StartWatching(ProcessHandler& handler, std::u16string name) {
  core::Monitor::Guard guard(lock_);
  if (handlers_.count(name) != 0) return StartResult::AlreadyRegistered;
  handlers_.emplace(name, &handler);
  watched_names_.push_back(name);
  if (!running_.exchange(true)) {
    timer_.Rearm();
    if (!thread_.Start(&ProcessWatcher::ThreadBody, this)) {
      // Never leave the engine looking busy without a thread behind it.
      running_.exchange(false);
      handlers_.erase(name);
      watched_names_.erase(std::remove(watched_names_.begin(), watched_names_.end(), name),
                           watched_names_.end());
      return StartResult::ThreadFailed;
    }
  }
  return StartResult::Registered;
}

void ProcessWatcher::StopWatching(std::u16string_view name) {
  bool emptied = false;
  {
    core::Monitor::Guard guard(lock_);
    const std::u16string key(name);
    handlers_.erase(key);
    watched_names_.erase(std::remove(watched_names_.begin(), watched_names_.end(), key),
                         watched_names_.end());
    if (handlers_.empty()) {
      running_.exchange(false);
      seen_keys_.clear();
      watched_names_.clear();
      emptied = true;
    }
  }
  EndWatchIfIdle(emptied);
}

void ProcessWatcher::StopAll() {
  {
    core::Monitor::Guard guard(lock_);
    handlers_.clear();
    running_.exchange(false);
    seen_keys_.clear();
    watched_names_.clear();
  }
  EndWatchIfIdle(true);
}

// The wait for the thread comes after the lock is released: a thread that is
// waiting for the lock then gets it, sees the watch stopped and ends, so the
// two can never wait for each other.
void ProcessWatcher::EndWatchIfIdle(bool emptied) {
  if (!emptied) return;
  timer_.Interrupt();
  if (thread_.Joinable()) thread_.Join();
}

void ProcessWatcher::ThreadBody(void* self) { static_cast<ProcessWatcher*>(self)->RunWatchLoop(); }

void ProcessWatcher::RunWatchLoop() {
  while (running_.load()) {
    {
      core::Monitor::Guard guard(lock_);
      // Stopped while this thread waited for the lock: no pass over an
      // emptied registry.
      if (!running_.load()) break;
      const PassResult found = CollectNewProcesses();
      if (!found.empty()) {
        for (const auto& [name, handler] : handlers_) {
          const auto it = found.find(name);
          if (it != found.end()) handler->OnNewProcesses(it->second);
        }
      }
    }
    PauseBetweenPasses();
  }
}

ProcessWatcher::PassResult ProcessWatcher::CollectNewProcesses() {
  PassResult result;
  system::ProcessList found;
  if (system::FindProcessesByNames(processes_, watched_names_, found) !=
          system::ProcessOpStatus::Ok ||
      found.empty()) {
    seen_keys_.clear();
    return result;
  }
  std::set<std::u16string> current;
  for (const system::ProcessEntry& entry : found) {
    std::u16string key = SeenKey(entry);
    if (seen_keys_.count(key) == 0) {
      // The search folds ASCII case, and an image keeps the case it was
      // started with (EXPLORER.EXE from "Run new task"): each new process
      // goes to the registered name it folds to, so that one handler call
      // per pass gets them all, whatever their case.
      const std::u16string_view name = system::ExeFileName(entry);
      for (const std::u16string& watched : watched_names_) {
        if (core::EqualsIgnoreAsciiCase(name, watched)) {
          result[watched].push_back(entry);
          break;
        }
      }
    }
    current.insert(std::move(key));
  }
  seen_keys_ = std::move(current);
  return result;
}

// One second on the steady clock from the end of the pass; an early wake
// sleeps again for the rest, a stop ends the pause at once.
void ProcessWatcher::PauseBetweenPasses() {
  const WatchTimer::Clock::time_point deadline = timer_.Now() + kPause;
  while (running_.load()) {
    const WatchTimer::Clock::time_point now = timer_.Now();
    if (now >= deadline) return;
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    if (timer_.Wait(rest)) return;
  }
}

}  // namespace qv::desktop
