// How code on other threads (the watch thread, the input thread) hands an
// event to script: the event channel implements this; unit tests use a fake.
// An event with a payload is posted to the channel itself, by its emitter's
// binding, with the function that builds the payload's script value.
#pragma once

#include <string_view>

namespace qv::core {

class EventPoster {
 public:
  virtual ~EventPoster() = default;
  // Returns at once; the script callback later receives (name, "") on the
  // host's main thread. Dropped when the channel is closed.
  virtual void PostEvent(std::string_view name) = 0;
};

}  // namespace qv::core
