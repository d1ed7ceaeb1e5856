// How code on other threads (the watch thread) hands an event to script: the
// event channel implements this; unit tests use a fake.
#pragma once

#include <string_view>

namespace qv {

class EventPoster {
 public:
  virtual ~EventPoster() = default;
  // Returns at once; the script callback later receives (name, "") on the
  // host's main thread. Dropped when the channel is closed.
  virtual void PostEvent(std::string_view name) = 0;
};

}  // namespace qv
