// The event channel's mechanics under posting threads, with event names of
// the test's choosing: the helper links its own copy of the channel's source
// (the shipped add-on exports nothing but its entry points), opened and closed
// with init() and cleanup() here exactly as the add-on's exports do. The
// add-on's own channel is reached through its real watch thread, with fixture
// processes (desktop-grammarly.test.js, throwing_callback_probe.js).
#include "test/helper/channel_probe_binding.h"
#include "test/helper/functions.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/event_channel_binding.h"
#include "desktop/desktop_binding.h"

// The process's COM security is set by the channel's init through this
// function; in the helper it is wrapped (ld --wrap, see cmake/win32.cmake) to
// count the calls. Wine answers S_OK to every CoInitializeSecurity, so the
// system cannot tell whether it was set. The assembler names carry the
// target's label prefix ("_" on i686, none on x86_64).
#define QV_LABEL_TEXT(prefix, name) #prefix name
#define QV_LABEL(prefix, name) QV_LABEL_TEXT(prefix, name)
void RealSetProcessComSecurity() __asm__(QV_LABEL(__USER_LABEL_PREFIX__,
                                                  "__real__ZN2qv4core21SetProcessComSecurityEv"));
void WrappedSetProcessComSecurity() __asm__(
    QV_LABEL(__USER_LABEL_PREFIX__, "__wrap__ZN2qv4core21SetProcessComSecurityEv"));
std::atomic<uint32_t> g_com_security_sets{0};
void WrappedSetProcessComSecurity() {
  ++g_com_security_sets;
  RealSetProcessComSecurity();
}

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

// postFocusRecord(name, processName, executablePath): posts one event with a
// foreground record payload from a thread, joined before this returns.
Napi::Value PostFocusRecord(const Napi::CallbackInfo& info) {
  qv::system::ProcessImage report{info[1].As<Napi::String>().Utf16Value(),
                                  info[2].As<Napi::String>().Utf16Value()};
  const std::string name = info[0].As<Napi::String>().Utf8Value();
  std::thread([&] {
    qv::core::EventChannel::Instance().PostEventWith(name, std::move(report),
                                                     qv::desktop::FocusRecord);
  }).join();
  return info.Env().Undefined();
}

// comSecuritySets() -> how many times init has set the process's COM security.
Napi::Value ComSecuritySets(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), g_com_security_sets.load());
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
      .Add("postFocusRecord", PostFocusRecord)
      .Add("comSecuritySets", ComSecuritySets);
}

}  // namespace qv::testhelper
