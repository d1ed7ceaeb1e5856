#include "desktop/watch_handlers.h"

#include "core/events.h"

namespace qv::desktop {

void ExplorerTerminator::OnNewProcesses(const system::ProcessList& entries) {
  for (const system::ProcessEntry& entry : entries)
    (void)processes_.TerminateProcessById(entry.th32ProcessID);
}

void GrammarlyNotifier::OnNewProcesses(const system::ProcessList& entries) {
  if (entries.empty()) return;
  events_.PostEvent(core::kNewGrammarlyProcessEvent);
}

int WatchStartCode(StartResult result) {
  switch (result) {
    case StartResult::Registered:
      return 0;
    case StartResult::AlreadyRegistered:
      return 2;
    case StartResult::ThreadFailed:
      return 1;
  }
  return 1;
}

}  // namespace qv::desktop
