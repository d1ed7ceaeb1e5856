// The two clients of the watch engine: the shell watch ends every new shell
// process, the writing-assistant watch reports new processes to script.
#pragma once

#include <string_view>

#include "core/event_poster.h"
#include "desktop/process_watcher.h"
#include "system/processes.h"

namespace qv::desktop {

inline constexpr std::u16string_view kExplorerName = u"explorer.exe";
inline constexpr std::u16string_view kGrammarlyName = u"Grammarly.Desktop.exe";

// Ends each handed process (exit code 1); failures are ignored.
class ExplorerTerminator final : public ProcessHandler {
 public:
  explicit ExplorerTerminator(system::ProcessApi& processes) : processes_(processes) {}
  void OnNewProcesses(const system::ProcessList& entries) override;

 private:
  system::ProcessApi& processes_;
};

// Posts one event per pass that found new processes, however many.
class GrammarlyNotifier final : public ProcessHandler {
 public:
  explicit GrammarlyNotifier(core::EventPoster& events) : events_(events) {}
  void OnNewProcesses(const system::ProcessList& entries) override;

 private:
  core::EventPoster& events_;
};

// startWatching's answer as script sees it: 0 registered by this call, 2
// registered already, 1 when no watch thread could be started.
int WatchStartCode(StartResult result);

}  // namespace qv::desktop
