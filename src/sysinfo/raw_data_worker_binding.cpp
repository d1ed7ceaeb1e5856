#include "sysinfo/raw_data_worker_binding.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "core/monitor.h"
#include "sysinfo/request_thread_win.h"
#include "wmi/wmi_turns.h"

namespace qv::sysinfo {
namespace {

// One environment's way back from the request thread: a thread-safe queue
// whose delivery step runs on the environment's thread.
struct RequestChannel {
  explicit RequestChannel(napi_env e) : env(e) {}
  const napi_env env;
  // Guards `results` against the environment's teardown: the request thread
  // posts under it, and teardown or the host's finalization clears it.
  core::Monitor lock;
  napi_threadsafe_function results = nullptr;
  // The environment's thread only: requests not yet settled. The queue
  // keeps the event loop alive while there are any, as pending work does.
  uint32_t pending = 0;
};

struct RawDataRequest {
  std::shared_ptr<RequestChannel> channel;
  napi_deferred deferred = nullptr;
  CollectFunction collect;
  ConvertFunction convert;
  // When the script made it: its WMI session's wait for the turn, and its
  // age in the turn queue, count from here, so that no request waits behind
  // the request queue without bound, nor behind a stream of calls.
  std::chrono::steady_clock::time_point made;
};
using RequestPtr = std::shared_ptr<RawDataRequest>;

// The channels of the environments that made requests, found by environment;
// emptied by the environments' teardown.
core::Monitor& ChannelsLock() {
  static core::Monitor lock;
  return lock;
}
std::vector<std::shared_ptr<RequestChannel>>& Channels() {
  static auto* const channels = new std::vector<std::shared_ptr<RequestChannel>>();
  return *channels;
}

void OnResultsFinalized(napi_env, void* data, void*) {
  std::unique_ptr<std::weak_ptr<RequestChannel>> held(
      static_cast<std::weak_ptr<RequestChannel>*>(data));
  if (std::shared_ptr<RequestChannel> channel = held->lock()) {
    core::Monitor::Guard guard(channel->lock);
    channel->results = nullptr;
  }
}

void OnEnvironmentTeardown(void* arg) {
  auto* raw = static_cast<RequestChannel*>(arg);
  std::shared_ptr<RequestChannel> channel;
  {
    core::Monitor::Guard guard(ChannelsLock());
    auto& channels = Channels();
    auto it = std::find_if(channels.begin(), channels.end(),
                           [&](const auto& c) { return c.get() == raw; });
    if (it == channels.end()) return;
    channel = std::move(*it);
    channels.erase(it);
  }
  {
    // The host finalizes the queue itself at teardown; from here on nothing
    // is posted to it, and requests still queued are not collected.
    core::Monitor::Guard guard(channel->lock);
    channel->results = nullptr;
  }
  ReleaseRequestThread();
}

// The environment's thread: settles one request.
void Deliver(napi_env env, napi_value, void*, void* data) {
  std::unique_ptr<RequestPtr> item(static_cast<RequestPtr*>(data));
  if (env == nullptr || !item) return;  // the queue is being finalized
  RawDataRequest& request = **item;
  RequestChannel& channel = *request.channel;
  if (channel.pending > 0 && --channel.pending == 0) {
    core::Monitor::Guard guard(channel.lock);
    if (channel.results != nullptr) (void)napi_unref_threadsafe_function(env, channel.results);
  }
  Napi::Env script_env(env);
  Napi::HandleScope scope(script_env);
  Napi::Value result = request.convert ? request.convert(script_env) : script_env.Undefined();
  // Node-API 8 cannot say that the environment is going away; building or
  // resolving that fails with no script exception pending means it is (the
  // build defines NODE_API_SWALLOW_UNTHROWABLE_EXCEPTIONS, so the library's
  // own throws are dropped then rather than fatal). The request is dropped:
  // an exception that is pending stays the host's.
  if (result.IsEmpty()) return;
  (void)napi_resolve_deferred(env, request.deferred, result);
}

// The request thread: collects, then hands the result to the environment.
void Run(const RequestPtr& request) {
  RequestChannel& channel = *request->channel;
  {
    core::Monitor::Guard guard(channel.lock);
    if (channel.results == nullptr) return;  // torn down while queued
  }
  {
    const wmi::RequestScope scope(request->made);
    request->convert = request->collect();
  }
  core::Monitor::Guard guard(channel.lock);
  if (channel.results == nullptr) return;
  auto* item = new RequestPtr(request);
  // Never blocks: the queue has no size limit.
  if (napi_call_threadsafe_function(channel.results, item, napi_tsfn_nonblocking) != napi_ok)
    delete item;
}

// The environment's channel, made at its first request; null when the host
// refuses the queue or the request thread cannot start.
std::shared_ptr<RequestChannel> ChannelOf(napi_env env) {
  core::Monitor::Guard guard(ChannelsLock());
  for (const auto& channel : Channels()) {
    if (channel->env == env) return channel;
  }
  auto channel = std::make_shared<RequestChannel>(env);
  napi_value name = nullptr;
  if (napi_create_string_latin1(env, "RawDataRequest", NAPI_AUTO_LENGTH, &name) != napi_ok)
    return nullptr;
  auto* finalize_data = new std::weak_ptr<RequestChannel>(channel);
  napi_threadsafe_function results = nullptr;
  if (napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, finalize_data,
                                      OnResultsFinalized, nullptr, Deliver, &results) != napi_ok) {
    delete finalize_data;
    return nullptr;
  }
  (void)napi_unref_threadsafe_function(env, results);
  channel->results = results;
  if (napi_add_env_cleanup_hook(env, OnEnvironmentTeardown, channel.get()) != napi_ok ||
      !RetainRequestThread()) {
    (void)napi_release_threadsafe_function(results, napi_tsfn_abort);
    channel->results = nullptr;
    (void)napi_remove_env_cleanup_hook(env, OnEnvironmentTeardown, channel.get());
    return nullptr;
  }
  Channels().push_back(channel);
  return channel;
}

}  // namespace

Napi::Value StartRawDataRequest(Napi::Env env, CollectFunction collect) {
  napi_deferred deferred = nullptr;
  napi_value promise = nullptr;
  if (napi_create_promise(env, &deferred, &promise) != napi_ok) {
    Napi::Error::New(env).ThrowAsJavaScriptException();
    return Napi::Value();
  }
  std::shared_ptr<RequestChannel> channel = ChannelOf(env);
  if (!channel) {
    Napi::Error::New(env).ThrowAsJavaScriptException();
    return Napi::Value(env, promise);
  }
  auto request = std::make_shared<RawDataRequest>();
  request->channel = channel;
  request->deferred = deferred;
  request->collect = std::move(collect);
  request->made = std::chrono::steady_clock::now();
  if (channel->pending++ == 0) {
    core::Monitor::Guard guard(channel->lock);
    if (channel->results != nullptr) (void)napi_ref_threadsafe_function(env, channel->results);
  }
  PostRequestJob([request] { Run(request); });
  return Napi::Value(env, promise);
}

}  // namespace qv::sysinfo
