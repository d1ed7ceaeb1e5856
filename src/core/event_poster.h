// How code on other threads (the watch thread, the input thread) hands an
// event to script: the event channel implements this; unit tests use a fake.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::core {

// What a queued event carries besides its name, as plain texts; the main
// thread makes the callback's second argument of it.
struct EventPayload {
  enum class Kind : std::uint8_t {
    kEmpty,       // ""
    kText,        // first, as a string
    kFocusRecord  // { processName: first, executablePath: second }
  };
  Kind kind = Kind::kEmpty;
  std::string first;
  std::string second;
};

class EventPoster {
 public:
  virtual ~EventPoster() = default;
  // Returns at once; the script callback later receives (name, "") on the
  // host's main thread. Dropped when the channel is closed.
  virtual void PostEvent(std::string_view name) = 0;
  // The same, with the payload built from the texts on the main thread.
  virtual void PostEventWith(std::string_view name, EventPayload payload) = 0;
};

}  // namespace qv::core
