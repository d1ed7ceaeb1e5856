// Which environment owns the add-on's process-wide state: the one that runs
// the host's default event loop, the loop of the host's main script (node.exe's
// main thread, an Electron main process's main thread). Every Worker runs a
// loop of its own. The test is asked of each environment as it calls, so
// neither load order nor the end of a thread moves the owner, and it reads no
// clock. Only a host that does not export its default loop is decided by the
// threads' creation times (InitialThreadOf), which are wall-clock times
// that a step of the system clock reorders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::core {

// The owner decision from the event loops: `environment_loop` is the calling
// environment's loop (null when the host could not say), `default_loop` the
// host's default loop (null when the host does not export it).
enum class LoopOwnership {
  kOwner,
  kNotOwner,
  // No default loop to compare with: the thread test decides.
  kUnknown,
};
LoopOwnership OwnershipByLoop(const void* environment_loop, const void* default_loop);

// One thread of a system thread snapshot, in snapshot order.
struct ThreadRecord {
  uint32_t thread_id = 0;
  uint32_t process_id = 0;
  // Creation time in 100 ns units; 0 when it could not be read.
  uint64_t created = 0;
};

// The fallback owner thread: the process's thread created first. Creation times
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
