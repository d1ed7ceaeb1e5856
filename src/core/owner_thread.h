// Which thread owns the add-on's process-wide state: the process's initial
// thread, which runs the host's main script (node.exe's main thread, an
// Electron main process's main thread). It is recognised the same way whatever
// environment loads the module first, so a Worker that loads it before the
// main thread does cannot take the state over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::core {

// One thread of a system thread snapshot, in snapshot order.
struct ThreadRecord {
  uint32_t thread_id = 0;
  uint32_t process_id = 0;
  // Creation time in 100 ns units; 0 when it could not be read.
  uint64_t created = 0;
};

// The initial thread of the process: its thread created first. Creation times
// are coarse on Windows, so among equal times the one listed first wins (the
// system lists a process's threads in creation order). A thread whose time is
// unknown counts only when no time is known. 0 when the process has no thread
// in the list.
uint32_t InitialThreadOf(uint32_t process_id, const std::vector<ThreadRecord>& threads);

// The message of the error a state-holding export throws off the main thread.
std::string MainThreadOnlyMessage(std::string_view export_name);

// The error's `code`.
inline constexpr char kMainThreadOnlyCode[] = "ERR_QUORVANE_MAIN_THREAD_ONLY";

}  // namespace qv::core
