// A synchronous WQL client for one thread: opening initialises COM
// apartment-threaded on the calling thread and creates the locator; each
// namespace (ROOT\WMI, ROOT\CIMV2) is connected at the session's first query
// of it, so a session pays only for the namespaces its owner asks (a connect
// costs about as much as a small query). Closing releases what is held and
// balances CoInitializeEx. Failures print their diagnostics on standard output
// and leave the session (a failed connect empties it, for both namespaces) or
// the result empty. Create, use and destroy a session on one thread. A session holds
// the process's WMI turn for its whole life (wmi_turns.h); one that does not
// get it within its claim's bound stays empty and prints the locator failure
// with ERROR_TIMEOUT's code, so that a missed turn never reads as a machine
// without WMI findings (a request claim withdrawn at the request thread's
// stop prints nothing: nobody waits for it). Every wait for a result object is
// bounded by the session's deadline (wmi_deadline.h), which starts once the
// turn is held.
#pragma once

#include <windows.h>
#include <wbemidl.h>

#include <string>
#include <vector>

#include "win/owners.h"
#include "wmi/wmi_deadline.h"
#include "wmi/wmi_turns.h"
#include "wmi/wmi_value.h"

namespace qv::wmi {

// The conversion of one VARIANT as IWbemClassObject::Get fills it.
WmiValue ToWmiValue(const VARIANT& variant);

// The rows of an enumeration in delivery order, read until its end, a
// failure or the deadline. `end`, when given, receives the status the
// enumeration ended with (WBEM_S_FALSE at the end of the set, WBEM_S_TIMEDOUT
// at the deadline, or the failure).
std::vector<WmiRow> ReadRows(IEnumWbemClassObject* enumerator, const Deadline& deadline,
                             HRESULT* end = nullptr);

class WmiSession {
 public:
  // A synchronous call's session: on the host's main thread the most urgent
  // claim, on any other script thread the next; on the request thread, while
  // it collects a request, that request's claim.
  WmiSession();
  explicit WmiSession(TurnClaim claim);
  ~WmiSession();
  WmiSession(const WmiSession&) = delete;
  WmiSession& operator=(const WmiSession&) = delete;

  // Opened and not emptied by a failure: queries can run. A namespace not
  // yet asked is not connected yet.
  bool ready() const noexcept { return static_cast<bool>(locator_); }
  // Empty because it did not get the turn (nothing was tried).
  bool missed_turn() const noexcept { return !turn_.held(); }
  // Whether the namespace's connection is held (made by a query or Connect).
  bool holds(WmiNamespace ns) const noexcept;

  // Connects the namespace now, when not yet connected: for an owner that
  // wants the connection made before its queries. False when the session is
  // empty or the connect failed (which prints and empties it).
  bool Connect(WmiNamespace ns);

  // The rows of a WQL query in enumeration order; empty on any failure.
  // `end` as ReadRows gives it; untouched when no enumeration was made.
  std::vector<WmiRow> Query(WmiNamespace ns, const std::u16string& wql, HRESULT* end = nullptr);
  // The first row of a ROOT\CIMV2 query, or a row without columns.
  WmiRow QueryFirst(const std::u16string& wql);

 private:
  static TurnQueue::Turn TakeTurn(TurnClaim claim);
  bool InitializeCom();
  // The namespace's services, connected at the first call; null when the
  // session is empty or the connect failed.
  IWbemServices* Services(WmiNamespace ns);
  void Release() noexcept;

  TurnQueue::Turn turn_;
  Deadline deadline_;
  win::com_ptr<IWbemLocator> locator_;
  win::com_ptr<IWbemServices> wmi_;
  win::com_ptr<IWbemServices> cimv2_;
  const bool com_initialized_;
  win::unique_couninitialize_call com_;
};

}  // namespace qv::wmi
