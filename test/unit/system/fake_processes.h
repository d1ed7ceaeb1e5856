// A process list the test edits, standing in for the system's: its
// snapshot, which processes refuse to be opened, their image paths, and every
// termination asked for.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "system/processes.h"

namespace qv::system::testing {

inline ProcessEntry Entry(std::u16string_view name, uint32_t pid) {
  ProcessEntry entry;
  entry.dwSize = sizeof(ProcessEntry);
  entry.th32ProcessID = pid;
  entry.cntThreads = pid % 7 + 1;  // a field nobody reads, to show whole copies
  SetExeFileName(entry, name);
  return entry;
}

class FakeProcesses final : public ProcessApi {
 public:
  void SetSnapshot(std::vector<ProcessEntry> entries,
                   ProcessOpStatus status = ProcessOpStatus::Ok) {
    std::lock_guard<std::mutex> guard(mutex_);
    entries_ = std::move(entries);
    status_ = status;
  }
  void SetUnopenable(std::set<uint32_t> pids) {
    std::lock_guard<std::mutex> guard(mutex_);
    unopenable_ = std::move(pids);
  }
  void SetImagePath(uint32_t pid, std::u16string path) {
    std::lock_guard<std::mutex> guard(mutex_);
    paths_[pid] = std::move(path);
  }
  std::vector<uint32_t> Terminated() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return terminated_;
  }
  int Walks() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return walks_;
  }

  ProcessOpStatus VisitProcesses(const std::function<void(const ProcessEntry&)>& visit) override {
    std::vector<ProcessEntry> entries;
    ProcessOpStatus status;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      ++walks_;
      entries = entries_;
      status = status_;
    }
    if (status != ProcessOpStatus::Ok) return status;
    for (const ProcessEntry& e : entries) visit(e);
    return ProcessOpStatus::Ok;
  }
  bool TerminateProcessById(uint32_t pid) override {
    std::lock_guard<std::mutex> guard(mutex_);
    terminated_.push_back(pid);  // every attempt, in order
    return unopenable_.count(pid) == 0;
  }
  std::optional<std::u16string> QueryImagePath(uint32_t pid) override {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = paths_.find(pid);
    if (it == paths_.end()) return std::nullopt;
    return it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ProcessEntry> entries_;
  ProcessOpStatus status_ = ProcessOpStatus::Ok;
  std::set<uint32_t> unopenable_;
  std::map<uint32_t, std::u16string> paths_;
  std::vector<uint32_t> terminated_;
  int walks_ = 0;
};

}  // namespace qv::system::testing
