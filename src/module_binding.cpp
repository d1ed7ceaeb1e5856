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

// Who may call an export: the state-holding ones only the main thread's
// environment.
enum Thread { kMainThread, kAnyThread };
// Whether the export is one of the module's enumerable properties or is
// reached by its name only.
enum Listing { kListed, kUnlisted };

// One row of the export table: a value-returning or a no-result handler.
struct ExportEntry {
  const char* name;
  ValueHandler value;
  NoResultHandler no_result;
  bool main_only;
  bool enumerable;
};

constexpr ExportEntry Row(const char* name, ValueHandler h, Thread thread, Listing listing) {
  return {name, h, nullptr, thread == kMainThread, listing == kListed};
}
constexpr ExportEntry Row(const char* name, NoResultHandler h, Thread thread, Listing listing) {
  return {name, nullptr, h, thread == kMainThread, listing == kListed};
}

// The rows of exports.inc, in its order.
constexpr ExportEntry kExports[] = {
#define QV_EXPORT(name, handler, thread, listing) Row(#name, handler, thread, listing),
#include "exports.inc"
#undef QV_EXPORT
};

// Runs a row's handler, after the owner check when the row asks for it.
Napi::Value CallExport(const ExportEntry& entry, const Napi::CallbackInfo& info) {
  if (entry.main_only && !core::IsOwnerEnvironment(info.Env())) {
    core::ThrowCoded(Napi::Error::New(info.Env(), core::MainThreadOnlyMessage(entry.name)),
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

// Defines one export on the module object, listed or not.
bool DefineExport(Napi::Object exports, const ExportEntry& entry, Napi::Function function) {
  if (entry.enumerable) return core::DefineOwn(exports, entry.name, function);
  return exports
      .DefineProperty(Napi::PropertyDescriptor::Value(
          entry.name, function,
          static_cast<napi_property_attributes>(napi_writable | napi_configurable)))
      .IsJust();
}

// Empty when a step failed, with its exception pending: the host's module
// load then fails with it. The remaining exports are still attempted.
Napi::Object RegisterExports(Napi::Env env, Napi::Object exports) {
  bool registered = true;
  for (const ExportEntry& entry : kExports) {
    Napi::Function function = MakeExportFunction(env, entry);
    registered = !function.IsEmpty() && DefineExport(exports, entry, function) && registered;
  }
  return registered ? exports : Napi::Object();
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
