// The event channel's mechanics under posting threads, with event names of
// the test's choosing: the helper links its own copy of the channel's source
// (the shipped add-on exports nothing but its entry points), opened and closed
// with init() and cleanup() here exactly as the add-on's exports do. The
// add-on's own channel is reached through its real watch thread, with fixture
// processes (desktop-grammarly.test.js, throwing_callback_probe.js).
#include "test/helper/channel_probe_binding.h"
#include "test/helper/functions.h"

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/event_channel_binding.h"

namespace qv::testhelper {
namespace {

qv::core::EventPoster* AddonPoster() { return &qv::core::EventChannel::Instance(); }

void Init(const Napi::CallbackInfo& info) { qv::core::EventChannel::Instance().Open(info); }

void Cleanup(const Napi::CallbackInfo&) { qv::core::EventChannel::Instance().Close(); }

std::atomic<bool> g_posting{false};
std::atomic<uint32_t> g_posted{0};
std::thread g_poster_thread;

// postFromThread(names) -> how many were posted. The thread is joined before
// this returns, so every postEvent has returned before script runs again.
Napi::Value PostFromThread(const Napi::CallbackInfo& info) {
  qv::core::EventPoster* poster = AddonPoster();
  std::vector<std::string> names;
  Napi::Array list = info[0].As<Napi::Array>();
  for (uint32_t i = 0; i < list.Length(); ++i)
    names.push_back(list.Get(i).Unwrap().As<Napi::String>().Utf8Value());
  uint32_t posted = 0;
  std::thread([&] {
    for (const std::string& n : names) {
      poster->PostEvent(n);
      ++posted;
    }
  }).join();
  return Napi::Number::New(info.Env(), posted);
}

// Posts `name` without pause from a thread until stopPosting().
Napi::Value StartPosting(const Napi::CallbackInfo& info) {
  qv::core::EventPoster* poster = AddonPoster();
  if (poster == nullptr || g_posting.exchange(true)) return Napi::Boolean::New(info.Env(), false);
  const std::string name = info[0].As<Napi::String>().Utf8Value();
  g_posted = 0;
  g_poster_thread = std::thread([poster, name] {
    while (g_posting.load()) {
      poster->PostEvent(name);
      ++g_posted;
      if ((g_posted.load() & 63) == 0) ::Sleep(0);
    }
  });
  return Napi::Boolean::New(info.Env(), true);
}

Napi::Value StopPosting(const Napi::CallbackInfo& info) {
  g_posting = false;
  if (g_poster_thread.joinable()) g_poster_thread.join();
  return Napi::Number::New(info.Env(), g_posted.load());
}

Napi::Value Posted(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), g_posted.load());
}

// setComSecurity() -> the status of the process's COM security set here, as
// the add-on's init sets it: Windows refuses it (RPC_E_TOO_LATE) once it was
// set in the process, so it tells whether it was. COM is entered on this
// thread for the call, as the system asks.
Napi::Value SetComSecurity(const Napi::CallbackInfo& info) {
  const HRESULT entered = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const HRESULT hr =
      ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                             RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE, nullptr);
  if (SUCCEEDED(entered)) ::CoUninitialize();
  return Napi::Number::New(info.Env(), static_cast<double>(static_cast<uint32_t>(hr)));
}

}  // namespace

Napi::Object ChannelProbe(Napi::Env env) {
  return Functions(env)
      .Add("init", Init)
      .Add("cleanup", Cleanup)
      .Add("postFromThread", PostFromThread)
      .Add("startPosting", StartPosting)
      .Add("stopPosting", StopPosting)
      .Add("posted", Posted)
      .Add("setComSecurity", SetComSecurity);
}

}  // namespace qv::testhelper
