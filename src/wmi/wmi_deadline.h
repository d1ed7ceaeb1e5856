// The bound on a WMI session's waits. One stuck provider must not hold a
// request, the add-on's request thread, the main thread (detectVM) or the
// WMI turn of the process (wmi_turns.h) for long: every wait for a result
// object is bounded by what is left of the session's total time, and past it
// the query ends with the rows read so far (a slow object that arrives while
// time is left is still read).
#pragma once

#include <cstdint>

namespace qv::wmi {

// The total time a session's caller waits for its steps (the locator, the
// connects, the queries and their objects), from the session's opening once
// it holds the turn.
inline constexpr uint32_t kSessionBudgetMs = 5000;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t NowMs() = 0;
};

// The monotonic system clock.
Clock& SteadyClock();

class Deadline {
 public:
  Deadline(Clock& clock, uint32_t budget_ms);
  // What is left, 0 once the deadline has passed.
  uint32_t RemainingMs() const;

 private:
  Clock& clock_;
  uint64_t end_ms_;
};

// How one wait for the next object ended.
enum class NextStatus {
  kObject,    // one object was read
  kTimedOut,  // none arrived in the time given
  kEnd,       // the end of the set, or a failure
};

// One enumeration as the query loop sees it.
class ObjectStream {
 public:
  virtual ~ObjectStream() = default;
  // Waits at most timeout_ms for the next object and takes it.
  virtual NextStatus Next(uint32_t timeout_ms) = 0;
};

// Takes objects until the end of the set, a failure, or the deadline; each
// wait is given what is left. Returns how many objects were taken.
uint32_t ReadObjects(ObjectStream& stream, const Deadline& deadline);

}  // namespace qv::wmi
