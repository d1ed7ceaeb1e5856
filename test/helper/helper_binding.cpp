// Test-only helper add-on (never shipped): what the add-on tests need from
// the host that plain node.exe lacks. An Electron host's message loop pumps
// the main thread's window messages; node.exe does not, so tests call pump().
#include <napi.h>
#include <windows.h>

#include "test/helper/values_probe_binding.h"
#include "test/helper/vmdetect_probe_binding.h"

namespace {

// Dispatches every message waiting for this thread; low-level hook and
// WinEvent procedures run inside it. Returns how many messages it removed.
Napi::Value Pump(const Napi::CallbackInfo& info) {
  MSG msg;
  uint32_t count = 0;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
    ++count;
  }
  return Napi::Number::New(info.Env(), count);
}

Napi::Object Register(Napi::Env env, Napi::Object exports) {
  (void)exports.Set("pump", Napi::Function::New(env, Pump, "pump"));
  (void)exports.Set("values", qv::testhelper::ValuesProbe(env));
  (void)exports.Set("vmdetect", qv::testhelper::VmdetectProbe(env));
  return exports;
}

}  // namespace

NODE_API_MODULE(quorvane_test_helper, Register)
