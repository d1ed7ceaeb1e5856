#include "wmi/wmi_deadline.h"

#include <chrono>

namespace qv::wmi {
namespace {

class SteadySystemClock final : public Clock {
 public:
  uint64_t NowMs() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
};

}  // namespace

Clock& SteadyClock() {
  static SteadySystemClock clock;
  return clock;
}

Deadline::Deadline(Clock& clock, uint32_t budget_ms)
    : clock_(clock), end_ms_(clock.NowMs() + budget_ms) {}

uint32_t Deadline::RemainingMs() const {
  const uint64_t now = clock_.NowMs();
  return now >= end_ms_ ? 0 : static_cast<uint32_t>(end_ms_ - now);
}

uint32_t ReadObjects(ObjectStream& stream, const Deadline& deadline) {
  uint32_t taken = 0;
  // A time-out with time left (a slow provider) waits again; none left ends it.
  for (uint32_t left = deadline.RemainingMs(); left > 0; left = deadline.RemainingMs()) {
    const NextStatus status = stream.Next(left);
    if (status == NextStatus::kEnd) break;
    if (status == NextStatus::kObject) ++taken;
  }
  return taken;
}

}  // namespace qv::wmi
