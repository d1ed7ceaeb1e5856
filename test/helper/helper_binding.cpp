// Test-only helper add-on (never shipped): what the add-on tests need from
// the host that plain node.exe lacks. An Electron host's message loop pumps
// the main thread's window messages; node.exe does not, so tests call pump().
#include <windows.h>
#include <napi.h>

#include "test/helper/bench_probe_binding.h"
#include "test/helper/com_probe_binding.h"
#include "test/helper/desktop_probe_binding.h"
#include "test/helper/detect_timing_probe_binding.h"
#include "test/helper/input_probe_binding.h"
#include "test/helper/memory_probe_binding.h"
#include "test/helper/sysinfo_probe_binding.h"
#include "test/helper/thread_probe_binding.h"
#include "test/helper/values_probe_binding.h"
#include "test/helper/vmdetect_probe_binding.h"
#include "test/helper/window_probe_binding.h"
#include "test/helper/wmi_watch_binding.h"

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
  (void)exports.Set("input", qv::testhelper::InputProbe(env));
  (void)exports.Set("windows", qv::testhelper::WindowProbe(env));
  (void)exports.Set("com", qv::testhelper::ComProbe(env));
  (void)exports.Set("sysinfo", qv::testhelper::SysinfoProbe(env));
  (void)exports.Set("desktop", qv::testhelper::DesktopProbe(env));
  (void)exports.Set("vmdetect", qv::testhelper::VmdetectProbe(env));
  (void)exports.Set("memory", qv::testhelper::MemoryProbe(env));
  (void)exports.Set("bench", qv::testhelper::BenchProbe(env));
  (void)exports.Set("detectTiming", qv::testhelper::DetectTimingProbe(env));
  (void)exports.Set("threads", qv::testhelper::ThreadProbe(env));
  (void)exports.Set("wmiWatch", qv::testhelper::WmiWatch(env));
  return exports;
}

}  // namespace

NODE_API_MODULE(quorvane_test_helper, Register)
