// The event channel's posting side as a module entry point, for native code of
// this process that is not linked into the add-on: the test helper add-on
// posts from its own threads through it, to check cross-thread delivery on the
// very channel that init opened. It grants nothing beyond posting an event
// name, which any code in the process could already reach the callback with.
#include "core/event_channel_binding.h"

extern "C" __declspec(dllexport) qv::EventPoster* quorvane_event_poster() {
  return &qv::core::EventChannel::Instance();
}
