// The close functions of the owners whose system call is resolved at run time.
#include "win/owners.h"

#include "win/runtime_module.h"

namespace qv::win::detail {

void close_nt_handle(HANDLE h) noexcept {
  using NtCloseFn = LONG NTAPI(HANDLE);
  struct NtCloseTable {
    RuntimeModule ntdll = Ntdll();
    NtCloseFn* close = ntdll.Find<NtCloseFn>("NtClose");
  };
  static const NtCloseTable table;
  if (table.close) table.close(h);
}

}  // namespace qv::win::detail
