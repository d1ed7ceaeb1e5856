// A synchronous WQL client for one calling thread. Opening takes the
// process's WMI turn (wmi_turns.h) and checks the caller's apartment as
// always (CoInitializeEx apartment-threaded on the calling thread, balanced
// at the close, so that an MTA caller prints what it always printed); the
// locator, the connects, the queries and the reading of rows then run on the
// session's own thread (wmi_session_steps.h), and the caller waits for each
// within the session's budget, counted once the turn is held. Each namespace
// (ROOT\WMI, ROOT\CIMV2) is connected at the session's first query of it, so
// a session pays only for the namespaces its owner asks. Failures print their
// diagnostics on standard output and leave the session (a failed connect
// empties it, for both namespaces) or the result empty. A session that does
// not get the turn within its claim's bound, or whose opening or connect runs
// past its budget, stays empty and prints the locator failure with
// ERROR_TIMEOUT's code (a request claim withdrawn at the request thread's stop
// prints nothing: nobody waits for it). A query past the budget gives the
// rows read so far. Create, use and destroy a session on one thread.
#pragma once

#include <windows.h>
#include <wbemidl.h>

#include <optional>
#include <string>
#include <vector>

#include "win/owners.h"
#include "wmi/wmi_deadline.h"
#include "wmi/wmi_session_steps.h"
#include "wmi/wmi_turns.h"
#include "wmi/wmi_value.h"

namespace qv::wmi {

// The resource path ConnectServer is given for a namespace.
constexpr const wchar_t* NamespaceResource(WmiNamespace ns) {
  return ns == WmiNamespace::RootWmi ? L"ROOT\\WMI" : L"ROOT\\CIMV2";
}

// The conversion of one VARIANT as IWbemClassObject::Get fills it.
WmiValue ToWmiValue(const VARIANT& variant);

// The rows of an enumeration in delivery order, read until its end, a
// failure or the deadline. `end`, when given, receives the status the
// enumeration ended with (WBEM_S_FALSE at the end of the set, WBEM_S_TIMEDOUT
// at the deadline, or the failure).
std::vector<WmiRow> ReadRows(IEnumWbemClassObject* enumerator, const Deadline& deadline,
                             HRESULT* end = nullptr);

// The session thread is kept between sessions while something keeps it:
// the request thread does, for its life, so that its requests pay no thread
// start each. Released by the last keeper, an idle session thread ends and
// is joined (bounded).
void KeepSessionThread();
void ReleaseSessionThread();

// The claim of a synchronous call's session made on this thread: on the
// host's main thread the most urgent claim, on any other script thread the
// next; on the request thread, while it collects a request (detectVMAsync's
// detection), that request's claim.
TurnClaim CallersClaim();

class WmiSession {
 public:
  // A synchronous call's session, claiming as CallersClaim() says.
  WmiSession();
  explicit WmiSession(TurnClaim claim);
  ~WmiSession();
  WmiSession(const WmiSession&) = delete;
  WmiSession& operator=(const WmiSession&) = delete;

  // Opened and not emptied by a failure: queries can run. A namespace not
  // yet asked is not connected yet.
  bool ready() const noexcept { return steps_ && steps_->ready(); }
  // Empty for want of time: it did not get the turn (nothing was tried), or
  // its opening or a connect ran past its budget. Another claim now would
  // wait its whole bound for a turn still held.
  bool timed_out() const noexcept { return missed_turn_ || (steps_ && steps_->ran_out()); }

  // The rows of a WQL query in enumeration order; empty on any failure.
  // `end` as ReadRows gives it; untouched when no enumeration was read in
  // time.
  std::vector<WmiRow> Query(WmiNamespace ns, const std::u16string& wql, HRESULT* end = nullptr);
  // The first row of a ROOT\CIMV2 query, or a row without columns.
  WmiRow QueryFirst(const std::u16string& wql);

 private:
  // Destroyed in reverse: the session's thread is let go first, then the
  // caller's apartment, then a turn the caller kept itself (the session
  // thread keeps its own until it has left WMI).
  std::optional<TurnQueue::Turn> turn_;
  std::optional<win::unique_couninitialize_call> com_;
  std::optional<SessionSteps> steps_;
  bool missed_turn_ = false;
};

}  // namespace qv::wmi
