#include "core/owner_thread.h"

namespace qv::core {

LoopOwnership OwnershipByLoop(const void* environment_loop, const void* default_loop) {
  if (default_loop == nullptr) return LoopOwnership::kUnknown;
  // An environment whose loop cannot be read is not taken for the owner.
  return environment_loop != nullptr && environment_loop == default_loop ? LoopOwnership::kOwner
                                                                         : LoopOwnership::kNotOwner;
}

uint32_t InitialThreadOf(uint32_t process_id, const std::vector<ThreadRecord>& threads) {
  const ThreadRecord* best = nullptr;
  for (const ThreadRecord& t : threads) {
    if (t.process_id != process_id || t.thread_id == 0) continue;
    if (best == nullptr) {
      best = &t;
      continue;
    }
    // Known times beat unknown ones; a strictly earlier time beats a later one.
    const bool better = t.created != 0 && (best->created == 0 || t.created < best->created);
    if (better) best = &t;
  }
  return best ? best->thread_id : 0;
}

std::string MainThreadOnlyMessage(std::string_view export_name) {
  std::string message(export_name);
  message +=
      "() holds the add-on's process-wide state: call it from the main thread (the thread that "
      "runs the host's main script), not from a Worker";
  return message;
}

}  // namespace qv::core
