#include "wmi/wmi_session_win.h"

#include <objbase.h>

#include <chrono>
#include <memory>
#include <utility>

#include "core/com_diagnostics_win.h"
#include "core/diagnostics.h"
#include "core/monitor.h"
#include "core/owner_thread_win.h"
#include "win/thread_name.h"
#include "win/thread_start.h"
#include "win/wide.h"

namespace qv::wmi {
namespace {

const char16_t* AsChar16(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }

static_assert(kTimeoutStatus == HRESULT_FROM_WIN32(ERROR_TIMEOUT), "the time-out status");

HRESULT ConnectServer(IWbemLocator* locator, const wchar_t* resource,
                      win::com_ptr<IWbemServices>& services) {
  win::unique_bstr name(::SysAllocString(resource));
  // The flag bounds the connect's own wait (the system's maximum, two minutes).
  return locator->ConnectServer(name.get(), nullptr, nullptr, nullptr,
                                WBEM_FLAG_CONNECT_USE_MAX_WAIT, nullptr, nullptr, services.put());
}

HRESULT SetBlanket(IWbemServices* services) {
  return ::CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                             RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                             EOAC_NONE);
}

// Keeps a SAFEARRAY's data locked for one scope.
class SafeArrayDataLock {
 public:
  explicit SafeArrayDataLock(SAFEARRAY* array) noexcept
      : array_(array), locked_(SUCCEEDED(::SafeArrayLock(array))) {}
  ~SafeArrayDataLock() {
    if (locked_) ::SafeArrayUnlock(array_);
  }
  SafeArrayDataLock(const SafeArrayDataLock&) = delete;
  SafeArrayDataLock& operator=(const SafeArrayDataLock&) = delete;
  bool locked() const noexcept { return locked_; }

 private:
  SAFEARRAY* array_;
  bool locked_;
};

// One result object as a row; false when its property names cannot be read.
bool ReadRow(IWbemClassObject* object, WmiRow& row) {
  SAFEARRAY* raw_names = nullptr;
  if (FAILED(object->GetNames(nullptr, WBEM_FLAG_NONSYSTEM_ONLY, nullptr, &raw_names)) ||
      !raw_names) {
    return false;
  }
  win::unique_safearray names(raw_names);
  SafeArrayDataLock lock(names.get());
  if (!lock.locked()) return false;
  const ULONG count = names.get()->cDims > 0 ? names.get()->rgsabound[0].cElements : 0;
  BSTR* items = static_cast<BSTR*>(names.get()->pvData);
  for (ULONG i = 0; i < count; ++i) {
    const BSTR name = items[i];
    win::unique_variant variant;
    WmiValue value;
    if (SUCCEEDED(object->Get(name, 0, variant.put(), nullptr, nullptr)))
      value = ToWmiValue(variant.get());
    // emplace keeps the first value of a name that occurs twice.
    row.emplace(ToColumnName(name ? AsChar16(name) : nullptr), std::move(value));
  }
  return true;
}

// One enumerator as the bounded query loop sees it; each object it takes
// becomes a row handed to `take` (or none, when its property names cannot be
// read). A `take` that answers false ends the enumeration.
class EnumeratorStream final : public ObjectStream {
 public:
  EnumeratorStream(IEnumWbemClassObject* enumerator, const std::function<bool(WmiRow&&)>& take)
      : enumerator_(enumerator), take_(take) {}

  NextStatus Next(uint32_t timeout_ms) override {
    win::com_ptr<IWbemClassObject> object;
    ULONG returned = 0;
    const HRESULT hr = enumerator_->Next(static_cast<LONG>(timeout_ms), 1, object.put(), &returned);
    last_ = hr;
    if (hr == WBEM_S_TIMEDOUT) return NextStatus::kTimedOut;
    // Anything else but WBEM_S_NO_ERROR (the end of the set, a failure) ends
    // the enumeration with the rows read so far.
    if (hr != WBEM_S_NO_ERROR || !object) return NextStatus::kEnd;
    WmiRow row;
    if (ReadRow(object.get(), row) && !take_(std::move(row))) return NextStatus::kEnd;
    return NextStatus::kObject;
  }

  // The status the enumeration ended with: a deadline that passed while
  // objects still came reads as a time-out.
  HRESULT end() const noexcept {
    return last_ == WBEM_S_NO_ERROR ? static_cast<HRESULT>(WBEM_S_TIMEDOUT) : last_;
  }

 private:
  IEnumWbemClassObject* enumerator_;
  const std::function<bool(WmiRow&&)>& take_;
  HRESULT last_ = WBEM_S_TIMEDOUT;  // no wait at all: the deadline had passed
};

HRESULT ReadRowsInto(IEnumWbemClassObject* enumerator, const Deadline& deadline,
                     const std::function<bool(WmiRow&&)>& take) {
  EnumeratorStream stream(enumerator, take);
  (void)ReadObjects(stream, deadline);
  return stream.end();
}

// The session's COM objects, on its thread.
class ComWmiService final : public WmiService {
 public:
  bool CreateLocator(int32_t& status) override {
    status = ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                locator_.put_void());
    return SUCCEEDED(status) && locator_;
  }
  bool ConnectServer(WmiNamespace ns, int32_t& status) override {
    win::com_ptr<IWbemServices>& services = Services(ns);
    status = qv::wmi::ConnectServer(locator_.get(), NamespaceResource(ns), services);
    return SUCCEEDED(status) && services;
  }
  int32_t SetBlanket(WmiNamespace ns) override { return qv::wmi::SetBlanket(Services(ns).get()); }
  int32_t ExecQuery(WmiNamespace ns, const std::u16string& wql) override {
    enumerator_.reset();
    win::unique_bstr language(::SysAllocString(L"WQL"));
    win::unique_bstr text(::SysAllocString(win::Wide(wql)));
    return Services(ns)->ExecQuery(language.get(), text.get(),
                                   WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                   enumerator_.put());
  }
  int32_t ReadRows(const Deadline& deadline, const std::function<bool(WmiRow&&)>& take) override {
    // A success without an enumerator has no rows: the end of the set.
    if (!enumerator_) return WBEM_S_FALSE;
    const HRESULT end = ReadRowsInto(enumerator_.get(), deadline, take);
    enumerator_.reset();
    return end;
  }
  void Release() override {
    enumerator_.reset();
    cimv2_.reset();
    wmi_.reset();
    locator_.reset();
  }

 private:
  win::com_ptr<IWbemServices>& Services(WmiNamespace ns) {
    return ns == WmiNamespace::RootWmi ? wmi_ : cimv2_;
  }

  win::com_ptr<IWbemLocator> locator_;
  win::com_ptr<IWbemServices> wmi_;
  win::com_ptr<IWbemServices> cimv2_;
  win::com_ptr<IEnumWbemClassObject> enumerator_;
};

class StdoutReporter final : public SessionReporter {
 public:
  void Failure(const char* message, int32_t status) override {
    core::ReportComFailure(message, status);
  }
  void Line(const char* text) override { core::WriteStdout(text); }
};

StdoutReporter& Stdout() {
  static StdoutReporter reporter;
  return reporter;
}

// The session thread holds no reference on its module, although one given
// up inside WMI may outlive every session: the add-on pins itself at
// registration (core/host_binding_win.cpp), so its code stays loaded for the
// process's life.
DWORD WINAPI SessionThreadMain(void*);

class SystemStarter final : public SessionHost::Starter {
 public:
  bool StartThread(int32_t& status) override {
    // The thread that served before has left its loop: it is ending.
    if (const std::shared_ptr<win::unique_handle> before = Current())
      (void)::WaitForSingleObject(before->get(), kCloseBoundMs);
    auto thread =
        std::make_shared<win::unique_handle>(win::StartThread<SessionThreadMain>(nullptr));
    if (!*thread) {
      status = HRESULT_FROM_WIN32(::GetLastError());
      return false;
    }
    core::Monitor::Guard guard(lock_);
    current_ = std::move(thread);
    return true;
  }
  void JoinThread(uint32_t timeout_ms) override {
    if (const std::shared_ptr<win::unique_handle> thread = Current())
      (void)::WaitForSingleObject(thread->get(), timeout_ms);
  }

 private:
  // Waits happen on a copy, outside the lock.
  std::shared_ptr<win::unique_handle> Current() {
    core::Monitor::Guard guard(lock_);
    return current_;
  }
  core::Monitor lock_;
  std::shared_ptr<win::unique_handle> current_;
};

// Never destroyed: at process exit the system may have ended the thread
// inside a session, whose work the host still holds; its locks need no
// destruction (core/monitor.h).
SessionHost& Host() {
  static SessionHost* const host = new SessionHost(*new SystemStarter);
  return *host;
}

DWORD WINAPI SessionThreadMain(void*) {
  (void)win::NameCurrentThread(L"quorvane WMI session");
  // One apartment for the thread's life, whatever sessions it serves.
  win::unique_couninitialize_call com(
      SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  Host().Serve();
  return 0;
}

}  // namespace

std::vector<WmiRow> ReadRows(IEnumWbemClassObject* enumerator, const Deadline& deadline,
                             HRESULT* end) {
  std::vector<WmiRow> rows;
  const HRESULT ended = ReadRowsInto(enumerator, deadline, [&](WmiRow&& row) {
    rows.push_back(std::move(row));
    return true;
  });
  if (end != nullptr) *end = ended;
  return rows;
}

WmiValue ToWmiValue(const VARIANT& variant) {
  VariantFields fields;
  fields.vt = variant.vt;
  switch (variant.vt) {
    case VT_I2:
      fields.i2 = variant.iVal;
      break;
    case VT_I4:
      fields.i4 = variant.lVal;
      break;
    case VT_R4:
      fields.r4 = variant.fltVal;
      break;
    case VT_R8:
      fields.r8 = variant.dblVal;
      break;
    case VT_UI1:
      fields.ui1 = variant.bVal;
      break;
    case VT_UINT:
      fields.uint_value = variant.uintVal;
      break;
    case VT_BSTR:
      fields.bstr = variant.bstrVal ? AsChar16(variant.bstrVal) : nullptr;
      break;
    default:
      break;
  }
  return ToWmiValue(fields);
}

TurnClaim CallersClaim() {
  if (core::IsOwnerThread()) return TurnClaim::kMainThreadCall;
  return wmi::InRequest() ? TurnClaim::kRequest : TurnClaim::kCall;
}

WmiSession::WmiSession() : WmiSession(CallersClaim()) {}

WmiSession::WmiSession(TurnClaim claim) {
  TurnQueue::Turn turn = SessionTurns().Take(claim, TurnDeadline(claim), TurnSince(claim));
  // Without the turn nothing is tried.
  if (!turn.held()) {
    missed_turn_ = true;
    if (!turn.withdrawn()) Stdout().Failure(kLocatorFailedMessage, kTimeoutStatus);
    return;
  }
  // The caller's apartment, checked on the caller's thread: S_OK and S_FALSE
  // both count, either balanced by one CoUninitialize at the close.
  const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(init)) {
    Stdout().Failure(kComInitFailedMessage, init);
    turn_.emplace(std::move(turn));
    return;
  }
  com_.emplace(true);
  steps_.emplace(std::make_unique<ComWmiService>(), std::move(turn), Host(), Stdout());
}

void KeepSessionThread() { Host().Keep(); }

void ReleaseSessionThread() { Host().Unkeep(); }

WmiSession::~WmiSession() {
  steps_.reset();
  com_.reset();
  turn_.reset();
}

std::vector<WmiRow> WmiSession::Query(WmiNamespace ns, const std::u16string& wql, HRESULT* end) {
  if (!steps_) return {};
  if (end == nullptr) return steps_->Query(ns, wql);
  int32_t ended = *end;
  std::vector<WmiRow> rows = steps_->Query(ns, wql, &ended);
  *end = ended;
  return rows;
}

WmiRow WmiSession::QueryFirst(const std::u16string& wql) {
  std::vector<WmiRow> rows = Query(WmiNamespace::RootCimv2, wql);
  return rows.empty() ? WmiRow{} : std::move(rows.front());
}

}  // namespace qv::wmi
