#include "wmi/wmi_session_win.h"

#include <objbase.h>

#include <chrono>
#include <utility>

#include "core/com_diagnostics_win.h"
#include "core/diagnostics.h"
#include "core/owner_thread_win.h"
#include "win/wide.h"

namespace qv::wmi {
namespace {

// {4590F811-1D3A-11D0-891F-00AA004B2E24}
constexpr CLSID kClsidWbemLocator = {
    0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
// {DC12A687-737F-11CF-884D-00AA004B2E24}
constexpr IID kIidWbemLocator = {
    0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

const char16_t* AsChar16(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }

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
// becomes a row (or none, when its property names cannot be read).
class EnumeratorStream final : public ObjectStream {
 public:
  EnumeratorStream(IEnumWbemClassObject* enumerator, std::vector<WmiRow>& rows)
      : enumerator_(enumerator), rows_(rows) {}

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
    if (ReadRow(object.get(), row)) rows_.push_back(std::move(row));
    return NextStatus::kObject;
  }

  HRESULT last() const noexcept { return last_; }

 private:
  IEnumWbemClassObject* enumerator_;
  HRESULT last_ = WBEM_S_TIMEDOUT;  // no wait at all: the deadline had passed
  std::vector<WmiRow>& rows_;
};

}  // namespace

std::vector<WmiRow> ReadRows(IEnumWbemClassObject* enumerator, const Deadline& deadline,
                             HRESULT* end) {
  std::vector<WmiRow> rows;
  EnumeratorStream stream(enumerator, rows);
  (void)ReadObjects(stream, deadline);
  if (end != nullptr)
    *end = stream.last() == WBEM_S_NO_ERROR ? static_cast<HRESULT>(WBEM_S_TIMEDOUT) : stream.last();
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

TurnQueue::Turn WmiSession::TakeTurn(TurnClaim claim) {
  return SessionTurns().Take(claim, TurnDeadline(claim), TurnSince(claim));
}

// The status a session that missed its turn reports, as a wait that ran out.
constexpr HRESULT kMissedTurnStatus = HRESULT_FROM_WIN32(ERROR_TIMEOUT);

// S_OK and S_FALSE both count: either is balanced by one CoUninitialize.
// Without the turn nothing is tried: the session stays empty and says so as
// a locator that could not be made, the first thing a session makes.
bool WmiSession::InitializeCom() {
  if (!turn_.held()) {
    if (!turn_.withdrawn())
      core::ReportComFailure("Failed to create IWbemLocator object. Err code = 0x",
                             kMissedTurnStatus);
    return false;
  }
  const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(init))
    core::ReportComFailure("Failed to initialize COM library. Error code = 0x", init);
  return SUCCEEDED(init);
}

// A synchronous call's session claims as its thread does; one made while
// the request thread collects a request (detectVMAsync's detection) claims
// as that request.
WmiSession::WmiSession()
    : WmiSession(core::IsOwnerThread() ? TurnClaim::kMainThreadCall
                 : wmi::InRequest()    ? TurnClaim::kRequest
                                       : TurnClaim::kCall) {}

WmiSession::WmiSession(TurnClaim claim)
    : turn_(TakeTurn(claim)),
      deadline_(SteadyClock(), kSessionBudgetMs),
      com_initialized_(InitializeCom()),
      com_(com_initialized_) {
  if (!com_initialized_) return;

  HRESULT hr = ::CoCreateInstance(kClsidWbemLocator, nullptr, CLSCTX_INPROC_SERVER, kIidWbemLocator,
                                  locator_.put_void());
  if (FAILED(hr) || !locator_) {
    core::ReportComFailure("Failed to create IWbemLocator object. Err code = 0x", hr);
    Release();
  }
}

WmiSession::~WmiSession() {
  Release();
  com_.reset();  // CoUninitialize only when opening's CoInitializeEx succeeded
  // turn_ goes last: the next session opens only once this one has closed.
}

bool WmiSession::holds(WmiNamespace ns) const noexcept {
  switch (ns) {
    case WmiNamespace::RootWmi:
      return static_cast<bool>(wmi_);
    case WmiNamespace::RootCimv2:
      return static_cast<bool>(cimv2_);
  }
  return false;
}

IWbemServices* WmiSession::Services(WmiNamespace ns) {
  if (!locator_) return nullptr;
  const bool root_wmi = ns == WmiNamespace::RootWmi;
  win::com_ptr<IWbemServices>& services = root_wmi ? wmi_ : cimv2_;
  if (services) return services.get();
  HRESULT hr = ConnectServer(locator_.get(), root_wmi ? L"ROOT\\WMI" : L"ROOT\\CIMV2", services);
  if (FAILED(hr) || !services) {
    core::ReportComFailure(root_wmi ? "Could not connect WMI. Error code = 0x"
                                    : "Could not connect CIMV2. Error code = 0x",
                           hr);
    Release();
    return nullptr;
  }
  hr = SetBlanket(services.get());
  if (FAILED(hr)) {
    core::ReportComFailure(root_wmi ? "Could not set WMI proxy blanket. Error code = 0x"
                                    : "Could not set CIMV2 proxy blanket. Error code = 0x",
                           hr);
    Release();
    return nullptr;
  }
  return services.get();
}

bool WmiSession::Connect(WmiNamespace ns) {
  if (ns != WmiNamespace::RootWmi && ns != WmiNamespace::RootCimv2) return false;
  return Services(ns) != nullptr;
}

void WmiSession::Release() noexcept {
  cimv2_.reset();
  wmi_.reset();
  locator_.reset();
}

std::vector<WmiRow> WmiSession::Query(WmiNamespace ns, const std::u16string& wql, HRESULT* end) {
  std::vector<WmiRow> rows;
  if (!ready()) return rows;
  if (ns != WmiNamespace::RootWmi && ns != WmiNamespace::RootCimv2) {
    core::WriteStdout("Query failed, invalid service: \n");
    return rows;
  }
  IWbemServices* services = Services(ns);
  if (services == nullptr) return rows;

  win::unique_bstr language(::SysAllocString(L"WQL"));
  win::unique_bstr text(::SysAllocString(win::Wide(wql)));
  win::com_ptr<IEnumWbemClassObject> enumerator;
  const HRESULT hr = services->ExecQuery(language.get(), text.get(),
                                         WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                         nullptr, enumerator.put());
  if (FAILED(hr)) {
    core::ReportComFailure("ExecQuery failed Error code = 0x", hr);
    return rows;
  }
  if (!enumerator) return rows;
  return ReadRows(enumerator.get(), deadline_, end);
}

WmiRow WmiSession::QueryFirst(const std::u16string& wql) {
  std::vector<WmiRow> rows = Query(WmiNamespace::RootCimv2, wql);
  return rows.empty() ? WmiRow{} : std::move(rows.front());
}

}  // namespace qv::wmi
