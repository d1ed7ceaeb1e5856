#include "win/thread_name.h"

#include <windows.h>

namespace qv::win {

bool NameCurrentThread(const wchar_t* name) noexcept {
  using SetThreadDescriptionFn = HRESULT WINAPI(HANDLE, PCWSTR);
  // kernel32 is mapped into every process and never unloaded, so its handle
  // needs no owner.
  static auto* const set_description = [] {
    HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    FARPROC proc = kernel32 ? ::GetProcAddress(kernel32, "SetThreadDescription") : nullptr;
    return reinterpret_cast<SetThreadDescriptionFn*>(reinterpret_cast<void*>(proc));
  }();
  return set_description != nullptr && SUCCEEDED(set_description(::GetCurrentThread(), name));
}

}  // namespace qv::win
