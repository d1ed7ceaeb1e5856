// WMI sessions take turns, one at a time in the whole process, for the whole
// of their life (opening, queries, closing). Windows runs WMI in a service
// that serves many sessions at once, and a turn costs it little; Wine runs
// the provider inside the calling process, where two threads making the
// first locator at once deadlock and a few hundred queries at once crash it.
// Each claim waits for the turn within its own bound and, when the bound
// passes, goes without: its session opens nothing and says so (see
// wmi_session_win.h). Nothing goes ahead of a session that still holds the
// turn.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/monitor.h"
#include "wmi/wmi_deadline.h"

namespace qv::wmi {

// Who claims the turn, from the least urgent to the most. A more urgent
// claim goes ahead of every less urgent one still waiting; equal claims go
// in the order they came.
enum class TurnClaim : uint8_t {
  kRequest,         // a raw-data request on the add-on's request thread
  kCall,            // a synchronous call on a script thread other than the main one
  kMainThreadCall,  // a synchronous call on the host's main thread
};

// How long a session holds the turn at most when WMI answers: its budget,
// which bounds its caller's every step, and the release on its thread after
// it. A session given up inside a call that the system holds (a connect, up
// to two minutes) keeps the turn until WMI lets its thread out; claims meanwhile
// miss their turn at their bound (wmi_session_steps.h).
inline constexpr uint32_t kTurnHoldMs = kSessionBudgetMs + 2000;

// How long a claim waits for the turn. A main-thread call waits for the one
// session in progress; a call on another thread may find a main-thread call
// ahead of it too. A request counts from when the script made it, its time
// in the request thread's queue included, and may find one claim ahead of
// it besides the session in progress (a claim that aged before it did).
constexpr uint32_t TurnWaitMs(TurnClaim claim) {
  return claim == TurnClaim::kMainThreadCall ? kTurnHoldMs : 2 * kTurnHoldMs;
}

// A claim that has waited this long goes ahead of every claim made after it,
// however urgent: urgency orders the claims of a moment, it must not starve
// a request behind a stream of calls (Workers looping detectVM, say).
inline constexpr uint32_t kTurnAgeMs = 1000;

// The request whose collectors run on this thread, for the sessions they
// open: set around a request's collection by the request thread, with when
// the script made it. A request claim then counts its wait and its age from
// then; without one, from its claim.
class RequestScope {
 public:
  explicit RequestScope(std::chrono::steady_clock::time_point made);
  ~RequestScope();
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;

 private:
  std::optional<std::chrono::steady_clock::time_point> outer_;
};

// Whether this thread is collecting a request now (a RequestScope is open).
bool InRequest();

// Since when a claim of this kind, made now on this thread, has waited.
std::chrono::steady_clock::time_point TurnSince(TurnClaim claim);
// When it gives up.
std::chrono::steady_clock::time_point TurnDeadline(TurnClaim claim);

class TurnQueue {
 public:
  explicit TurnQueue(std::chrono::milliseconds age = std::chrono::milliseconds(kTurnAgeMs))
      : age_(age) {}

  // The turn while it is held; released when destroyed.
  class Turn {
   public:
    Turn() = default;
    Turn(Turn&& other) noexcept : queue_(other.queue_), withdrawn_(other.withdrawn_) {
      other.queue_ = nullptr;
    }
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    ~Turn();
    bool held() const noexcept { return queue_ != nullptr; }
    // Not held because the claim was withdrawn (StopRequests) rather than
    // because its bound ran out.
    bool withdrawn() const noexcept { return withdrawn_; }

   private:
    friend class TurnQueue;
    explicit Turn(TurnQueue* queue) : queue_(queue) {}
    TurnQueue* queue_ = nullptr;
    bool withdrawn_ = false;
  };

  // A claim in line. Its place is taken when it is made, so claims made one
  // after another are in line in that order, whichever thread then waits on
  // each; one dropped without a wait leaves the line.
  class Ticket {
   public:
    Ticket(Ticket&& other) noexcept
        : queue_(std::exchange(other.queue_, nullptr)), order_(other.order_) {}
    Ticket& operator=(Ticket&&) = delete;
    Ticket(const Ticket&) = delete;
    ~Ticket();
    // Waits until the turn is free and no claim ahead of this one waits, or
    // until the deadline; an empty Turn then. Ahead are the claims that have
    // waited the age, counted from their `since`, and began waiting earlier;
    // then the more urgent, then the earlier. A request claim also ends,
    // withdrawn, while requests are stopped. The ticket is spent: a second
    // wait gives an empty Turn at once.
    Turn Wait(std::chrono::steady_clock::time_point deadline);

   private:
    friend class TurnQueue;
    Ticket(TurnQueue* queue, uint64_t order) : queue_(queue), order_(order) {}
    TurnQueue* queue_;
    uint64_t order_;
  };

  // Puts a claim in line, waiting since `since`.
  Ticket Claim(TurnClaim claim,
               std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now());

  // A claim put in line and waited for at once.
  Turn Take(TurnClaim claim, std::chrono::steady_clock::time_point deadline,
            std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now()) {
    return Claim(claim, since).Wait(deadline);
  }

  // While stopped, request claims waiting or made end at once, withdrawn:
  // the request thread is being joined and nobody is left to answer.
  void StopRequests(bool stopped);

 private:
  struct Waiter {
    TurnClaim claim;
    uint64_t order;
    std::chrono::steady_clock::time_point since;
  };
  bool First(const Waiter& waiter, std::chrono::steady_clock::time_point now) const;
  std::vector<Waiter>::iterator Find(uint64_t order);
  Turn WaitFor(uint64_t order, std::chrono::steady_clock::time_point deadline);
  void Leave(uint64_t order);
  void Release();

  const std::chrono::milliseconds age_;
  core::Monitor monitor_;
  std::vector<Waiter> waiting_;
  uint64_t next_order_ = 0;
  bool held_ = false;
  bool requests_stopped_ = false;
};

// The one queue of the process's WMI sessions.
TurnQueue& SessionTurns();

}  // namespace qv::wmi
