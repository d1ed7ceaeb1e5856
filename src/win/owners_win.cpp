// The close functions of the owners whose system call ntdll gives at run time.
#include "win/owners.h"

#include "win/ntdll_win.h"

namespace qv::win::detail {

void close_nt_handle(HANDLE h) noexcept {
  if (auto* close = NtCalls().NtClose) close(h);
}

// A registration exists only once LdrRegisterDllNotification was found, and
// ntdll exports the pair together.
void unregister_dll_notification(void* cookie) noexcept {
  if (auto* unregister = NtCalls().LdrUnregisterDllNotification) unregister(cookie);
}

}  // namespace qv::win::detail
