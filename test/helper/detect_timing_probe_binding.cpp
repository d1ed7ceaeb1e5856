// detectVM's steps, run one by one in the order the add-on runs them, each
// timed. The probe and gatherer code is the add-on's own (its vmdetect
// sources are linked into this helper too). The helper alone is linked with
// the WmiSession constructor and destructor wrapped (ld --wrap, see
// cmake/win32.cmake), so every session a step opens is counted and the time
// spent opening and closing it measured, without any seam in the add-on.
#include "test/helper/detect_timing_probe_binding.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vmdetect/vmdetect_binding.h"
#include "wmi/wmi_session_win.h"

namespace {

int64_t Ticks() {
  LARGE_INTEGER t;
  ::QueryPerformanceCounter(&t);
  return t.QuadPart;
}

struct SessionTally {
  uint32_t opened = 0;
  int64_t open_ticks = 0;
  int64_t close_ticks = 0;
};
SessionTally g_sessions;

}  // namespace

// The wrapped WmiSession constructor and destructor (complete-object forms,
// which every `WmiSession session;` calls). They take `this` in ECX and
// nothing on the stack, which is the fastcall form of one argument; the
// symbol names are given exactly, as the linker's wrapping names them.
#define QV_SESSION_SYMBOL(prefix, kind) "___" prefix "__ZN2qv3wmi10WmiSession" kind "Ev"
void __attribute__((fastcall)) RealOpen(void* self) __asm__(QV_SESSION_SYMBOL("real", "C1"));
void __attribute__((fastcall)) RealClose(void* self) __asm__(QV_SESSION_SYMBOL("real", "D1"));
void __attribute__((fastcall)) WrappedOpen(void* self) __asm__(QV_SESSION_SYMBOL("wrap", "C1"));
void __attribute__((fastcall)) WrappedClose(void* self) __asm__(QV_SESSION_SYMBOL("wrap", "D1"));

void __attribute__((fastcall)) WrappedOpen(void* self) {
  const int64_t t0 = Ticks();
  RealOpen(self);
  g_sessions.open_ticks += Ticks() - t0;
  ++g_sessions.opened;
}
void __attribute__((fastcall)) WrappedClose(void* self) {
  const int64_t t0 = Ticks();
  RealClose(self);
  g_sessions.close_ticks += Ticks() - t0;
}

namespace qv::testhelper {
namespace {

using namespace qv::vmdetect;

// stages() -> [{name, kind, us, sessions, sessionOpenUs, sessionCloseUs}] for
// one detectVM-shaped run (the object it builds is dropped).
Napi::Value Stages(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  LARGE_INTEGER f;
  ::QueryPerformanceFrequency(&f);
  const double us = 1e6 / static_cast<double>(f.QuadPart);
  Napi::Array out = Napi::Array::New(env);
  uint32_t n = 0;
  auto timed = [&](const char* name, const char* kind, const std::function<void()>& step) {
    Napi::HandleScope scope(env);
    g_sessions = {};
    const int64_t t0 = Ticks();
    step();
    const int64_t t1 = Ticks();
    Napi::Object o = Napi::Object::New(env);
    (void)o.Set("name", name);
    (void)o.Set("kind", kind);
    (void)o.Set("us", static_cast<double>(t1 - t0) * us);
    (void)o.Set("sessions", g_sessions.opened);
    (void)o.Set("sessionOpenUs", static_cast<double>(g_sessions.open_ticks) * us);
    (void)o.Set("sessionCloseUs", static_cast<double>(g_sessions.close_ticks) * us);
    (void)out.Set(n++, o);
  };

  // The export's own rows, in its order, on one call's state.
  std::unique_ptr<DetectionCall> call;
  timed("system facts", "gatherer", [&] { call = std::make_unique<DetectionCall>(); });
  for (const DetectionStep& gatherer : kDetectionGatherers)
    timed(gatherer.name, "gatherer", [&] { gatherer.run(*call); });
  for (const DetectionProbe& probe : kDetectionProbes)
    timed(probe.key, "probe", [&] { (void)probe.run(env, *call); });
  // Closing the call's WMI session belongs to the call too.
  timed("end of call", "gatherer", [&] { call.reset(); });
  return out;
}

// sessionCost() -> {openUs, closeUs} of one WMI session opened and closed on
// this thread, measured through the same wrappers.
Napi::Value SessionCost(const Napi::CallbackInfo& info) {
  LARGE_INTEGER f;
  ::QueryPerformanceFrequency(&f);
  g_sessions = {};
  { qv::wmi::WmiSession session; }
  Napi::Object o = Napi::Object::New(info.Env());
  (void)o.Set("openUs",
              static_cast<double>(g_sessions.open_ticks) * 1e6 / static_cast<double>(f.QuadPart));
  (void)o.Set("closeUs",
              static_cast<double>(g_sessions.close_ticks) * 1e6 / static_cast<double>(f.QuadPart));
  return o;
}

}  // namespace

Napi::Object DetectTimingProbe(Napi::Env env) {
  Napi::Object o = Napi::Object::New(env);
  (void)o.Set("stages", Napi::Function::New(env, Stages, "stages"));
  (void)o.Set("sessionCost", Napi::Function::New(env, SessionCost, "sessionCost"));
  return o;
}

}  // namespace qv::testhelper
