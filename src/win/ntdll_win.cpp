#include "win/ntdll.h"

#include "win/owners.h"

namespace qv::win {

FARPROC ResolveNtdll(const char* name) noexcept {
  // ntdll is mapped into every process before any other module and never
  // unloaded, so its handle needs no owner.
  static const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll ? ::GetProcAddress(ntdll, name) : nullptr;
}

namespace detail {
void close_nt_handle(HANDLE h) noexcept {
  using NtCloseFn = LONG NTAPI(HANDLE);
  static auto* const nt_close = NtdllProc<NtCloseFn>("NtClose");
  if (nt_close) nt_close(h);
}
}  // namespace detail

}  // namespace qv::win
