#include "desktop/desktop_binding.h"

#include "core/event_channel_binding.h"
#include "core/events.h"
#include "core/teardown_binding.h"
#include "core/values_binding.h"
#include "desktop/focus.h"
#include "desktop/focus_win.h"
#include "desktop/power_win.h"
#include "desktop/shell_win.h"
#include "desktop/sleep_guard.h"
#include "desktop/watch_handlers.h"
#include "desktop/watch_win.h"
#include "system/process_win.h"
#include "system/processes.h"

namespace qv::desktop {
namespace {

ExplorerTerminator& Terminator() {
  static auto* const handler = new ExplorerTerminator(system::SystemProcesses());
  return *handler;
}

GrammarlyNotifier& Notifier() {
  static auto* const handler = new GrammarlyNotifier(core::EventChannel::Instance());
  return *handler;
}

SleepGuard& PowerRequest() {
  static auto* const guard = new SleepGuard(SystemPower());
  return *guard;
}

// When the host tears its environment down (the end of the event loop, a
// worker's end), the watch is stopped and its thread joined, so that it never
// posts into a torn-down environment nor outlives the module's host.
void StopWatch() { Watcher().StopAll(); }
core::TeardownHook g_watch_teardown(StopWatch);

Napi::Value StartWatch(const Napi::CallbackInfo& info, ProcessHandler& handler,
                       std::u16string_view name) {
  Napi::Env env = info.Env();
  g_watch_teardown.AddOnce(env);
  const StartResult result = Watcher().StartWatching(handler, std::u16string(name));
  return core::Number(env, WatchStartCode(result));
}

// The foreground change's payload: { processName, executablePath }.
Napi::Value FocusRecord(Napi::Env env, const system::ProcessImage& report) {
  return core::Record(env)
      .Set("processName", core::Text(env, report.processName))
      .Set("executablePath", core::Text(env, report.executablePath));
}

// On the input thread: the report is queued, and made into its record on the
// main thread.
void QueueFocusWindow(const system::ProcessImage& report) {
  core::EventChannel::Instance().PostEventWith(core::kFocusWindowEvent, report, FocusRecord);
}

}  // namespace

Napi::Value PreventSleep(const Napi::CallbackInfo& info) {
  return core::Flag(info.Env(), PowerRequest().PreventSleep());
}

Napi::Value AllowSleep(const Napi::CallbackInfo& info) {
  return core::Flag(info.Env(), PowerRequest().AllowSleep());
}

Napi::Value IsExplorerRunning(const Napi::CallbackInfo& info) {
  return core::Flag(info.Env(), system::IsProcessRunning(system::SystemProcesses(), kExplorerName));
}

Napi::Value TerminateExplorer(const Napi::CallbackInfo& info) {
  const system::ProcessOpStatus status =
      system::TerminateProcessesByName(system::SystemProcesses(), kExplorerName);
  return core::Number(info.Env(), static_cast<uint32_t>(status));
}

Napi::Value StartExplorerMonitoring(const Napi::CallbackInfo& info) {
  return StartWatch(info, Terminator(), kExplorerName);
}

void StopExplorerMonitoring(const Napi::CallbackInfo&) { Watcher().StopWatching(kExplorerName); }

Napi::Value StartExplorer(const Napi::CallbackInfo& info) {
  return core::Flag(info.Env(), LaunchExplorer());
}

Napi::Value StartFocusMonitoring(const Napi::CallbackInfo& info) {
  return core::Number(info.Env(), SetForegroundHook(&QueueFocusWindow) ? 0 : 1);
}

void StopFocusMonitoring(const Napi::CallbackInfo&) { (void)RemoveForegroundHook(); }

Napi::Value StartGrammarlyMonitoring(const Napi::CallbackInfo& info) {
  return StartWatch(info, Notifier(), kGrammarlyName);
}

void StopGrammarlyMonitoring(const Napi::CallbackInfo&) { Watcher().StopWatching(kGrammarlyName); }

Napi::Value IsGrammarlyRunning(const Napi::CallbackInfo& info) {
  return core::Flag(info.Env(),
                    system::IsProcessRunning(system::SystemProcesses(), kGrammarlyName));
}

Napi::Value TerminateGrammarly(const Napi::CallbackInfo& info) {
  const system::ProcessOpStatus status =
      system::TerminateProcessesByName(system::SystemProcesses(), kGrammarlyName);
  return core::Number(info.Env(), static_cast<uint32_t>(status));
}

}  // namespace qv::desktop
