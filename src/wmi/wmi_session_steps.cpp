#include "wmi/wmi_session_steps.h"

#include <utility>

namespace qv::wmi {
namespace {

size_t Index(WmiNamespace ns) { return ns == WmiNamespace::RootWmi ? 0 : 1; }

bool Valid(WmiNamespace ns) { return ns == WmiNamespace::RootWmi || ns == WmiNamespace::RootCimv2; }

const char* ConnectFailedMessage(WmiNamespace ns) {
  return ns == WmiNamespace::RootWmi ? "Could not connect WMI. Error code = 0x"
                                     : "Could not connect CIMV2. Error code = 0x";
}

const char* BlanketFailedMessage(WmiNamespace ns) {
  return ns == WmiNamespace::RootWmi ? "Could not set WMI proxy blanket. Error code = 0x"
                                     : "Could not set CIMV2 proxy blanket. Error code = 0x";
}

// The row reads' bound on the monotonic clock the Deadline reads: what is
// left until `end` now, rounded up, so that the reads end no earlier than
// the step that waits for them.
Deadline RowsDeadline(std::chrono::steady_clock::time_point end) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
  return Deadline(SteadyClock(), left > 0 ? static_cast<uint32_t>(left) : 0);
}

}  // namespace

bool StepLine::Run(Step step, std::chrono::steady_clock::time_point deadline) {
  core::Monitor::Guard guard(monitor_);
  if (abandoned_ || finished_ || std::chrono::steady_clock::now() >= deadline) return false;
  steps_.push_back(std::move(step));
  const uint64_t mine = ++queued_;
  monitor_.NotifyAll();
  if (monitor_.WaitUntil(guard, deadline, [&] { return done_ >= mine; })) return true;
  // Under the lock the thread counts under: either the step was done (and
  // seen above) or it is given up now, and its results are nobody's.
  abandoned_ = true;
  return false;
}

void StepLine::Finish(Step last) {
  core::Monitor::Guard guard(monitor_);
  finished_ = true;
  steps_.push_back(std::move(last));
  ++queued_;
  monitor_.NotifyAll();
}

bool StepLine::abandoned() {
  core::Monitor::Guard guard(monitor_);
  return abandoned_;
}

void StepLine::Serve() {
  for (;;) {
    Step step;
    bool last = false;
    {
      core::Monitor::Guard guard(monitor_);
      // Idle between steps: the caller always ends the line with Finish.
      monitor_.Wait(guard, [&] { return !steps_.empty(); });
      step = std::move(steps_.front());
      steps_.pop_front();
      // Nothing is asked after the last step, so an empty queue behind a
      // finished line means this is it.
      last = finished_ && steps_.empty();
      // A step given up before it began is not begun: it would enter WMI for
      // nobody.
      if (abandoned_ && !last) step = nullptr;
    }
    if (step) step();
    {
      core::Monitor::Guard guard(monitor_);
      ++done_;
      monitor_.NotifyAll();
    }
    if (last) return;
  }
}

SessionWork::SessionWork(std::unique_ptr<WmiService> service, TurnQueue::Turn turn)
    : service_(std::move(service)) {
  turn_.emplace(std::move(turn));
}

SessionSteps::SessionSteps(std::unique_ptr<WmiService> service, TurnQueue::Turn turn,
                           SessionThreads& threads, SessionReporter& out, uint32_t budget_ms)
    : out_(out),
      end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms)),
      work_(std::make_shared<SessionWork>(std::move(service), std::move(turn))) {
  int32_t status = 0;
  if (!threads.Run(work_, status)) {
    // Nothing entered WMI: the turn goes at once.
    work_->LeaveWmi();
    work_.reset();
    out_.Failure(kLocatorFailedMessage, status);
    return;
  }
  SessionWork* const work = work_.get();
  if (!work_->line_.Run([work] { work->made_ = work->service_->CreateLocator(work->status_); },
                        end_)) {
    RanOut();
    return;
  }
  if (!work_->made_) {
    out_.Failure(kLocatorFailedMessage, work_->status_);
    return;
  }
  ready_ = true;
}

SessionSteps::~SessionSteps() {
  if (!work_) return;
  SessionWork* const work = work_.get();
  work_->line_.Finish([work] { work->service_->Release(); });
}

void SessionSteps::Empty() noexcept {
  ready_ = false;
  connected_[0] = connected_[1] = false;
}

void SessionSteps::RanOut() {
  Empty();
  ran_out_ = true;
  out_.Failure(kLocatorFailedMessage, kTimeoutStatus);
}

bool SessionSteps::Connect(WmiNamespace ns) {
  if (!ready_ || !Valid(ns)) return false;
  if (connected_[Index(ns)]) return true;
  SessionWork* const work = work_.get();
  const bool in_time = work_->line_.Run(
      [work, ns] {
        work->made_ = work->service_->ConnectServer(ns, work->status_);
        if (work->made_) work->blanket_ = work->service_->SetBlanket(ns);
      },
      end_);
  if (!in_time) {
    RanOut();
    return false;
  }
  // A failed connect empties the whole session, both namespaces, and what
  // the thread holds goes at once.
  if (!work_->made_ || work_->blanket_ < 0) {
    Empty();
    if (!work_->made_) {
      out_.Failure(ConnectFailedMessage(ns), work_->status_);
    } else {
      out_.Failure(BlanketFailedMessage(ns), work_->blanket_);
    }
    (void)work_->line_.Run([work] { work->service_->Release(); }, end_);
    return false;
  }
  connected_[Index(ns)] = true;
  return true;
}

std::vector<WmiRow> SessionSteps::Query(WmiNamespace ns, const std::u16string& wql, int32_t* end) {
  std::vector<WmiRow> rows;
  if (!ready_) return rows;
  if (!Valid(ns)) {
    out_.Line(kInvalidServiceLine);
    return rows;
  }
  if (!Connect(ns)) return rows;
  SessionWork* const work = work_.get();
  const Deadline deadline = RowsDeadline(end_);
  const bool in_time = work_->line_.Run(
      [work, ns, wql, deadline] {
        work->status_ = work->service_->ExecQuery(ns, wql);
        if (work->status_ < 0) return;
        work->end_ = work->service_->ReadRows(deadline, [work](WmiRow&& row) {
          return work->line_.Locked([&](bool abandoned) {
            if (!abandoned) work->rows_.push_back(std::move(row));
            return !abandoned;
          });
        });
      },
      end_);
  // Given up or not, the rows read so far are the answer.
  rows = work_->line_.Locked([&](bool) { return std::exchange(work_->rows_, {}); });
  if (!in_time) return rows;
  if (work_->status_ < 0) {
    out_.Failure(kExecQueryFailedMessage, work_->status_);
    return rows;
  }
  if (end != nullptr) *end = work_->end_;
  return rows;
}

bool SessionHost::Run(std::shared_ptr<SessionWork> work, int32_t& status) {
  {
    core::Monitor::Guard guard(monitor_);
    // One session at a time (the turn): the slot is free.
    pending_ = std::move(work);
    monitor_.NotifyAll();
    if (serving_) return true;
    serving_ = true;
  }
  if (starter_.StartThread(status)) return true;
  core::Monitor::Guard guard(monitor_);
  serving_ = false;
  pending_.reset();
  return false;
}

void SessionHost::Keep() {
  core::Monitor::Guard guard(monitor_);
  ++keepers_;
}

void SessionHost::Unkeep() {
  bool join = false;
  {
    core::Monitor::Guard guard(monitor_);
    if (keepers_ > 0) --keepers_;
    // Idle: it sees this and ends at once. Busy: it ends after its session.
    join = keepers_ == 0 && serving_ && !pending_ && !current_;
    monitor_.NotifyAll();
  }
  if (join) starter_.JoinThread(kCloseBoundMs);
}

std::shared_ptr<SessionWork> SessionHost::Next() {
  core::Monitor::Guard guard(monitor_);
  // Idle while kept: nothing to bound, the thread waits for a session.
  monitor_.Wait(guard, [&] { return pending_ || keepers_ == 0; });
  if (!pending_) {
    serving_ = false;
    return nullptr;
  }
  current_ = std::move(pending_);
  return current_;
}

void SessionHost::Serve() {
  while (std::shared_ptr<SessionWork> work = Next()) {
    work->Serve();
    {
      // Out of WMI: idle from here on, also for a release that looks before
      // the next session can take the turn.
      core::Monitor::Guard guard(monitor_);
      current_.reset();
    }
    work->LeaveWmi();
  }
}

}  // namespace qv::wmi
