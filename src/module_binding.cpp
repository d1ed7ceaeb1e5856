// Module registration: the two entry points and the export table. The one
// file that knows every area; nothing includes it.
#include <napi.h>

#include "core/core_binding.h"
#include "core/input_thread_binding.h"
#include "core/owner_thread.h"
#include "core/values_binding.h"
#include "desktop/desktop_binding.h"
#include "lockdown/lockdown_binding.h"
#include "sysinfo/sysinfo_binding.h"
#include "vmdetect/vmdetect_binding.h"
#include "wmi/one_copy_binding.h"

namespace qv {
namespace {

using ValueHandler = Napi::Value (*)(const Napi::CallbackInfo&);
using NoResultHandler = void (*)(const Napi::CallbackInfo&);

// One row of the export table: a value-returning or a no-result handler,
// whether it holds or changes the process-wide state (then only the main
// thread's environment may call it), and whether it is one of the module's
// enumerable exports (the interface's 29) or reached by its name only.
struct ExportEntry {
  const char* name;
  ValueHandler value;
  NoResultHandler no_result;
  bool main_only = false;
  bool enumerable = true;
};

constexpr ExportEntry Value(const char* name, ValueHandler h) { return {name, h, nullptr}; }
constexpr ExportEntry NoResult(const char* name, NoResultHandler h) { return {name, nullptr, h}; }
constexpr ExportEntry MainOnly(ExportEntry entry) {
  entry.main_only = true;
  return entry;
}
constexpr ExportEntry NotListed(ExportEntry entry) {
  entry.enumerable = false;
  return entry;
}

// Registration order is part of the interface.
constexpr ExportEntry kExports[] = {
    MainOnly(NoResult("init", core::Init)),
    MainOnly(Value("lockShortcutKeys", lockdown::LockShortcutKeys)),
    MainOnly(Value("unlockShortcutKeys", lockdown::UnlockShortcutKeys)),
    Value("isRDPSession", core::IsRDPSession),
    Value("detectVM", vmdetect::DetectVM),
    MainOnly(NoResult("cleanup", core::Cleanup)),
    Value("getSystemInfo", sysinfo::GetSystemInfo),
    MainOnly(Value("preventSleep", desktop::PreventSleep)),
    MainOnly(Value("allowSleep", desktop::AllowSleep)),
    Value("isExplorerRunning", desktop::IsExplorerRunning),
    Value("terminateExplorer", desktop::TerminateExplorer),
    MainOnly(Value("startExplorerMonitoring", desktop::StartExplorerMonitoring)),
    MainOnly(NoResult("stopExplorerMonitoring", desktop::StopExplorerMonitoring)),
    Value("startExplorer", desktop::StartExplorer),
    Value("startProcessMonitoring", core::StartProcessMonitoring),
    NoResult("stopProcessMonitoring", core::StopProcessMonitoring),
    MainOnly(Value("startFocusMonitoring", desktop::StartFocusMonitoring)),
    MainOnly(NoResult("stopFocusMonitoring", desktop::StopFocusMonitoring)),
    MainOnly(Value("startGrammarlyMonitoring", desktop::StartGrammarlyMonitoring)),
    MainOnly(NoResult("stopGrammarlyMonitoring", desktop::StopGrammarlyMonitoring)),
    Value("isGrammarlyRunning", desktop::IsGrammarlyRunning),
    Value("terminateGrammarly", desktop::TerminateGrammarly),
    MainOnly(Value("lockMouseToQuorvane", lockdown::LockMouseToQuorvane)),
    MainOnly(Value("unlockMouseFromQuorvane", lockdown::UnlockMouseFromQuorvane)),
    MainOnly(Value("setRendererReference", lockdown::SetRendererReference)),
    MainOnly(Value("startMSAABlocking", lockdown::StartMSAABlocking)),
    MainOnly(Value("stopMSAABlocking", lockdown::StopMSAABlocking)),
    MainOnly(Value("hookWindowsApiFunctions", sysinfo::HookWindowsApiFunctions)),
    MainOnly(Value("checkHookIntegrity", sysinfo::CheckHookIntegrity)),
    // The package's detectVMAsync: a property that Object.keys and for-in do
    // not list, so that the module's enumerable exports stay the 29 above.
    NotListed(Value("detectVMAsync", vmdetect::DetectVMAsync)),
};
constexpr size_t CountListed() {
  size_t listed = 0;
  for (const ExportEntry& entry : kExports) listed += entry.enumerable ? 1 : 0;
  return listed;
}
static_assert(CountListed() == 29, "the add-on has 29 enumerable exports");

// Runs a row's handler, after the owner check when the row asks for it.
Napi::Value CallExport(const ExportEntry& entry, const Napi::CallbackInfo& info) {
  if (entry.main_only && !core::IsOwnerEnvironment(info.Env())) {
    js::ThrowCoded(Napi::Error::New(info.Env(), core::MainThreadOnlyMessage(entry.name)),
                   core::kMainThreadOnlyCode);
    return Napi::Value();
  }
  Napi::Value result = info.Env().Undefined();
  if (entry.value) {
    result = entry.value(info);
  } else {
    entry.no_result(info);
  }
  // Any of these may have started the input thread: it is stopped at this
  // environment's teardown. Added after the call, so that it runs before
  // the event channel's own teardown, added by init.
  if (entry.main_only) core::StopInputThreadAtTeardown(info.Env());
  return result;
}

// Creates one export function with no name of its own (its `name` is ""),
// owning its handler record through a finalizer. node-addon-api's trampoline
// holds up to six arguments in place and allocates for more.
Napi::Function MakeExportFunction(Napi::Env env, const ExportEntry& entry) {
  const ExportEntry* row = &entry;
  return Napi::Function::New(
      env, [row](const Napi::CallbackInfo& info) { return CallExport(*row, info); }, nullptr);
}

Napi::Object RegisterExports(Napi::Env env, Napi::Object exports) {
  for (const ExportEntry& entry : kExports) {
    // A failure leaves a pending exception and the remaining exports are
    // still attempted; the host's module load then fails with it.
    Napi::Function function = MakeExportFunction(env, entry);
    if (entry.enumerable) {
      (void)js::DefineOwn(exports, entry.name, function);
    } else {
      (void)exports
          .DefineProperty(Napi::PropertyDescriptor::Value(
              entry.name, function,
              static_cast<napi_property_attributes>(napi_writable | napi_configurable)))
          .IsJust();
    }
  }
  return exports;
}

}  // namespace
}  // namespace qv

extern "C" NAPI_MODULE_EXPORT napi_value NAPI_CDECL napi_register_module_v1(napi_env env,
                                                                            napi_value exports) {
  qv::core::PrepareRegistration(env);
  // Another copy of the binary holds this process: this one registers
  // nothing, and the load throws.
  if (qv::wmi::RefuseSecondCopy(Napi::Env(env))) return nullptr;
  return qv::RegisterExports(Napi::Env(env), Napi::Object(env, exports));
}

extern "C" NAPI_MODULE_EXPORT int32_t NAPI_CDECL node_api_module_get_api_version_v1(void) {
  return 8;
}
