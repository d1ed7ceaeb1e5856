// A WMI session's COM work runs on a thread of its own, the session thread,
// and its caller waits for each step (the locator, a connect, a query) with
// what is left of the session's budget. Nothing can cut short a COM call that
// the system holds: CoCancelCall has no outgoing call to cancel where WMI runs
// in the calling process (Wine), and Wine 8 aborts the process on it. So a
// caller whose step runs past the budget gives the session up and leaves; its
// thread finishes the step whenever the system lets it, releases what the
// session holds and only then lets go of the WMI turn, so that nothing else
// enters WMI while it is still inside (Wine hangs on two first locators at
// once). Every line a session prints is decided on the caller's side, once,
// under the lock the thread reports under: a step that ends after its caller
// left prints nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/monitor.h"
#include "wmi/wmi_deadline.h"
#include "wmi/wmi_turns.h"
#include "wmi/wmi_value.h"

namespace qv::wmi {

// The diagnostics of a session, as the first line of each pair reads.
inline constexpr char kComInitFailedMessage[] = "Failed to initialize COM library. Error code = 0x";
inline constexpr char kLocatorFailedMessage[] =
    "Failed to create IWbemLocator object. Err code = 0x";
inline constexpr char kInvalidServiceLine[] = "Query failed, invalid service: \n";
inline constexpr char kExecQueryFailedMessage[] = "ExecQuery failed Error code = 0x";
// HRESULT_FROM_WIN32(ERROR_TIMEOUT): a session that did not get its turn, or
// whose opening or connect ran past its budget, reports a locator that could
// not be made in time, the first thing a session makes, so that a wait that
// ran out never reads as a machine without WMI.
inline constexpr int32_t kTimeoutStatus = static_cast<int32_t>(0x800705B4u);

// How long a join of an idle session thread may take (it ends at once).
inline constexpr uint32_t kCloseBoundMs = kTurnHoldMs - kSessionBudgetMs;

// The session's COM side; its calls run on the session thread only.
// Statuses are HRESULTs.
class WmiService {
 public:
  virtual ~WmiService() = default;
  // False when the locator was not made; `status` then says why.
  virtual bool CreateLocator(int32_t& status) = 0;
  virtual bool ConnectServer(WmiNamespace ns, int32_t& status) = 0;
  virtual int32_t SetBlanket(WmiNamespace ns) = 0;
  // On success the enumeration, if any, is read by ReadRows.
  virtual int32_t ExecQuery(WmiNamespace ns, const std::u16string& wql) = 0;
  // Hands each row to `take` until the end of the set, a failure, the
  // deadline, or `take` answering false; returns the status the enumeration
  // ended with (WBEM_S_FALSE at its end, WBEM_S_TIMEDOUT at the deadline).
  // Nothing to read: no row.
  virtual int32_t ReadRows(const Deadline& deadline, const std::function<bool(WmiRow&&)>& take) = 0;
  // Lets go of every interface held.
  virtual void Release() = 0;
};

// Standard output, as the session prints on it.
class SessionReporter {
 public:
  virtual ~SessionReporter() = default;
  // The two lines of a failure with a status.
  virtual void Failure(const char* message, int32_t status) = 0;
  // One line as it is.
  virtual void Line(const char* text) = 0;
};

// One session's steps, from its caller to its thread, in order.
class StepLine {
 public:
  using Step = std::function<void()>;
  // Caller: the step runs on the thread; true once it has run, false when
  // the deadline passes first. Then the caller has given the session up: the
  // step, if begun, is the thread's alone (one not yet begun never runs),
  // and no later step is taken. A step asked for with the deadline passed,
  // or after the line was given up, is not taken either.
  bool Run(Step step, std::chrono::steady_clock::time_point deadline);
  // Caller: the last step, not waited for; Serve returns after it.
  void Finish(Step last);
  // Whether a caller gave a step up: the thread may still be inside it.
  bool abandoned();
  // Runs `f` under the line's lock: for what a step hands over piecemeal,
  // which the caller takes under the same lock when it gives up.
  template <typename F>
  auto Locked(F f) {
    core::Monitor::Guard guard(monitor_);
    return f(abandoned_);
  }
  // Thread: runs the steps as they come, until the last.
  void Serve();

 private:
  core::Monitor monitor_;
  std::deque<Step> steps_;
  uint64_t queued_ = 0;
  uint64_t done_ = 0;
  bool finished_ = false;
  bool abandoned_ = false;
};

// What a session and its thread share: the thread keeps it until it has left
// WMI, the caller until it closes the session.
class SessionWork {
 public:
  SessionWork(std::unique_ptr<WmiService> service, TurnQueue::Turn turn);
  // Thread: the session's steps (inside the thread's COM apartment).
  void Serve() { line_.Serve(); }
  // Thread, once out of WMI: lets go of the turn.
  void LeaveWmi() { turn_.reset(); }

 private:
  friend class SessionSteps;
  StepLine line_;
  std::unique_ptr<WmiService> service_;
  std::optional<TurnQueue::Turn> turn_;
  // The last step's results: written on the thread, read by the caller only
  // once the step has run in time (the rows under the line's lock).
  bool made_ = false;
  int32_t status_ = 0;
  int32_t blanket_ = 0;
  int32_t end_ = 0;
  std::vector<WmiRow> rows_;
};

// Where a session's steps run.
class SessionThreads {
 public:
  virtual ~SessionThreads() = default;
  // Hands the session's work to a session thread, which runs work->Serve()
  // inside its COM apartment and then work->LeaveWmi(). False when no thread
  // could take it; `status` then says why.
  virtual bool Run(std::shared_ptr<SessionWork> work, int32_t& status) = 0;
};

// The process's session thread. Sessions run one at a time anyway (the
// turn), so one thread serves them one after another: kept between sessions
// while something keeps it (the request thread, for its life), so that a
// request pays no thread of its own; otherwise it ends after its session,
// and the next session starts another.
class SessionHost final : public SessionThreads {
 public:
  // Starts and joins the host's threads (the system's, or the tests').
  class Starter {
   public:
    virtual ~Starter() = default;
    // Starts a thread that runs host.Serve() in a COM apartment of its own,
    // after joining (bounded) the one that served before; false, with
    // `status`, when none could start.
    virtual bool StartThread(int32_t& status) = 0;
    // Waits at most `timeout_ms` for the last thread started to end.
    virtual void JoinThread(uint32_t timeout_ms) = 0;
  };

  explicit SessionHost(Starter& starter) : starter_(starter) {}
  bool Run(std::shared_ptr<SessionWork> work, int32_t& status) override;
  // Keeps the thread between sessions; Unkeep lets it end once idle, and
  // joins it, bounded, if it is idle now (one still inside a session its
  // caller gave up ends by itself when WMI lets it out; the module stays
  // loaded for it).
  void Keep();
  void Unkeep();
  // The thread: serves sessions until nothing keeps it and none waits.
  void Serve();

 private:
  std::shared_ptr<SessionWork> Next();

  Starter& starter_;
  core::Monitor monitor_;
  std::shared_ptr<SessionWork> pending_;  // handed over, not yet taken
  std::shared_ptr<SessionWork> current_;  // being served
  uint32_t keepers_ = 0;
  bool serving_ = false;  // a thread runs Serve and will look at pending_
};

// The caller's side of a session that holds the turn: opening (the locator,
// on the session thread), a connect at each namespace's first query, the
// queries and the close, all within `budget_ms` from its opening. A step that
// runs past it ends the session's waits: an opening or connect prints the
// locator time-out pair and empties the session; a query gives the rows read
// so far, silently.
class SessionSteps {
 public:
  SessionSteps(std::unique_ptr<WmiService> service, TurnQueue::Turn turn, SessionThreads& threads,
               SessionReporter& out, uint32_t budget_ms = kSessionBudgetMs);
  // Has the thread release everything, then let go of the turn; not waited
  // for.
  ~SessionSteps();
  SessionSteps(const SessionSteps&) = delete;
  SessionSteps& operator=(const SessionSteps&) = delete;

  // Opened and not emptied: queries can run.
  bool ready() const noexcept { return ready_; }
  // Emptied because an opening or connect ran past the budget.
  bool ran_out() const noexcept { return ran_out_; }
  // The rows of a WQL query in enumeration order; empty on any failure.
  // `end`, when given and the enumeration ran in time, receives the status
  // it ended with.
  std::vector<WmiRow> Query(WmiNamespace ns, const std::u16string& wql, int32_t* end = nullptr);

 private:
  // Connects the namespace when not yet connected; false when the session
  // is empty or the connect failed (which prints and empties it).
  bool Connect(WmiNamespace ns);
  void RanOut();
  void Empty() noexcept;

  SessionReporter& out_;
  // The end of the budget: every step's wait, and the row reads' Deadline
  // made from it at each query.
  const std::chrono::steady_clock::time_point end_;
  std::shared_ptr<SessionWork> work_;
  bool ready_ = false;
  bool ran_out_ = false;
  bool connected_[2] = {false, false};
};

}  // namespace qv::wmi
