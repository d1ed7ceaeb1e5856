// Cross-thread posting on the add-on's event channel. The helper is a module
// of its own, so it reaches the channel that the add-on's init opened through
// the poster the add-on exports, exactly as a watch thread inside the add-on
// would post.
#include "test/helper/channel_probe_binding.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/event_poster.h"

namespace qv::testhelper {
namespace {

using PosterEntry = qv::EventPoster* (*)();

qv::EventPoster* AddonPoster() {
  HMODULE addon = ::GetModuleHandleW(L"quorvane.node");
  if (addon == nullptr) return nullptr;
  auto entry = reinterpret_cast<PosterEntry>(
      reinterpret_cast<void*>(::GetProcAddress(addon, "quorvane_event_poster")));
  return entry ? entry() : nullptr;
}

std::atomic<bool> g_posting{false};
std::atomic<uint32_t> g_posted{0};
std::thread g_poster_thread;

// postFromThread(names) -> how many were posted. The thread is joined before
// this returns, so every postEvent has returned before script runs again.
Napi::Value PostFromThread(const Napi::CallbackInfo& info) {
  qv::EventPoster* poster = AddonPoster();
  if (poster == nullptr) {
    Napi::Error::New(info.Env(), "the add-on is not loaded or exports no poster")
        .ThrowAsJavaScriptException();
    return info.Env().Undefined();
  }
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
  qv::EventPoster* poster = AddonPoster();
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

}  // namespace

Napi::Object ChannelProbe(Napi::Env env) {
  Napi::Object o = Napi::Object::New(env);
  (void)o.Set("postFromThread", Napi::Function::New(env, PostFromThread, "postFromThread"));
  (void)o.Set("startPosting", Napi::Function::New(env, StartPosting, "startPosting"));
  (void)o.Set("stopPosting", Napi::Function::New(env, StopPosting, "stopPosting"));
  (void)o.Set("posted", Napi::Function::New(env, Posted, "posted"));
  return o;
}

}  // namespace qv::testhelper
