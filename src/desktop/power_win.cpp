#include "desktop/power_win.h"

#include <windows.h>

#include <string>

#include "win/runtime_module.h"

namespace qv::desktop {
namespace {

// Resolved at run time: a system without power requests still loads the
// add-on and simply cannot hold one.
struct PowerFunctions {
  win::RuntimeModule kernel32 = win::Kernel32();
  decltype(&::PowerCreateRequest) create = QV_RUNTIME_FUNCTION(kernel32, PowerCreateRequest);
  decltype(&::PowerSetRequest) set = QV_RUNTIME_FUNCTION(kernel32, PowerSetRequest);
  decltype(&::PowerClearRequest) clear = QV_RUNTIME_FUNCTION(kernel32, PowerClearRequest);
};
const PowerFunctions& Power() {
  static const PowerFunctions table;
  return table;
}

HANDLE HandleOf(PowerApi::Request request) { return reinterpret_cast<HANDLE>(request); }

class SystemPowerApi final : public PowerApi {
 public:
  bool Create(std::u16string_view reason, Request& request) override {
    const auto create = Power().create;
    if (create == nullptr) return false;
    // The system keeps only the request; the context is filled afresh for
    // each creation.
    reason_.assign(reason.begin(), reason.end());
    context_ = REASON_CONTEXT{};
    context_.Version = POWER_REQUEST_CONTEXT_VERSION;
    context_.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
    context_.Reason.SimpleReasonString = reason_.data();
    const HANDLE handle = create(&context_);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
    request = reinterpret_cast<Request>(handle);
    return true;
  }

  bool Set(Request request, Kind kind) override {
    const auto set = Power().set;
    return set != nullptr && set(HandleOf(request), PowerRequestTypeOf(kind)) != FALSE;
  }

  bool Clear(Request request, Kind kind) override {
    const auto clear = Power().clear;
    return clear != nullptr && clear(HandleOf(request), PowerRequestTypeOf(kind)) != FALSE;
  }

  // The one handle closed outside an owner: whether the close succeeded
  // decides whether the request stays recorded.
  bool Close(Request request) override { return ::CloseHandle(HandleOf(request)) != FALSE; }

 private:
  std::wstring reason_;
  REASON_CONTEXT context_{};
};

}  // namespace

POWER_REQUEST_TYPE PowerRequestTypeOf(PowerApi::Kind kind) {
  return kind == PowerApi::Kind::DisplayRequired ? PowerRequestDisplayRequired
                                                 : PowerRequestSystemRequired;
}

PowerApi& SystemPower() {
  static SystemPowerApi* const api = new SystemPowerApi();
  return *api;
}

}  // namespace qv::desktop
