// Native functions resolved at run time. Not every Windows (nor Wine) exports
// every one of them (Wine's ntdll has no CsrGetProcessId, for one), and a
// missing static import would stop the whole add-on from loading.
#pragma once

#include <windows.h>

namespace qv::win {

// The address of the named ntdll export, or null when the system has none.
FARPROC ResolveNtdll(const char* name) noexcept;

// Typed lookup. Keep the result in a function-local static so that each
// function is resolved once, thread-safely:
//   static auto* const fn = NtdllProc<NtCloseFn>("NtClose");
template <typename Fn>
Fn* NtdllProc(const char* name) noexcept {
  return reinterpret_cast<Fn*>(reinterpret_cast<void*>(ResolveNtdll(name)));
}

}  // namespace qv::win
