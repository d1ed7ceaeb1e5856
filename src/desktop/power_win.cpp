#include "desktop/power_win.h"

#include <windows.h>

#include <string>

namespace qv::desktop {
namespace {

using CreateFn = HANDLE(WINAPI*)(PREASON_CONTEXT);
using SetClearFn = BOOL(WINAPI*)(HANDLE, POWER_REQUEST_TYPE);

// Resolved at run time: a system without power requests still loads the
// add-on and simply cannot hold one.
template <typename Fn>
Fn Kernel32Proc(const char* name) {
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  return kernel32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(kernel32, name)))
                  : nullptr;
}

HANDLE HandleOf(PowerApi::Request request) { return reinterpret_cast<HANDLE>(request); }

class SystemPowerApi final : public PowerApi {
 public:
  bool Create(std::u16string_view reason, Request& request) override {
    static const CreateFn create = Kernel32Proc<CreateFn>("PowerCreateRequest");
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
    static const SetClearFn set = Kernel32Proc<SetClearFn>("PowerSetRequest");
    return set != nullptr && set(HandleOf(request), PowerRequestTypeOf(kind)) != FALSE;
  }

  bool Clear(Request request, Kind kind) override {
    static const SetClearFn clear = Kernel32Proc<SetClearFn>("PowerClearRequest");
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
  static SystemPowerApi* api = new SystemPowerApi();
  return *api;
}

}  // namespace qv::desktop
