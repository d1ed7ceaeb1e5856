// The work queue of the add-on's request thread, which runs the raw-data
// collectors one at a time. They run on a thread of the add-on's own rather
// than on the host's worker pool: at process exit the host waits for every
// pool thread to finish the work queued before it, so a request blocked in a
// system call there would hold the exit, and thousands queued would each run
// first. The system ends the add-on's own thread at exit without waiting.
#pragma once

#include <deque>
#include <functional>
#include <optional>

#include "core/monitor.h"

namespace qv::sysinfo {

using RequestJob = std::function<void()>;

class RequestQueue {
 public:
  // Any thread: queues a job behind the others.
  void Push(RequestJob job);
  // The serving thread: the next job in order, waiting while there is none;
  // nothing once stopped, and it serves no more then.
  std::optional<RequestJob> Next();
  // Ends the serving after the job in progress; queued jobs are dropped.
  void Stop();
  // Serve again after Stop. True when the thread that served still does (it
  // had not yet seen the stop) and goes on; false when it has ended its
  // serving or never started, and a new thread is to serve (counted as
  // serving from now on).
  bool Resume();

 private:
  core::Monitor monitor_;
  std::deque<RequestJob> jobs_;
  bool stopped_ = false;
  bool serving_ = false;
};

}  // namespace qv::sysinfo
