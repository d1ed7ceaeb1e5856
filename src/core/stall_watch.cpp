#include "core/stall_watch.h"

namespace qv::core {

bool StallWatch::Tick(std::uint64_t now_ms) {
  // A steady clock never goes back; a reading behind the last one is taken
  // as no time passed rather than as a huge gap.
  const std::uint64_t gap = now_ms > last_ms_ ? now_ms - last_ms_ : 0;
  last_ms_ = now_ms > last_ms_ ? now_ms : last_ms_;
  return gap > limit_ms_;
}

}  // namespace qv::core
