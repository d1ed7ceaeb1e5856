// The library-load guard: a system library-load notification that records the
// full path of every module loaded into the process afterwards in the
// loaded-module list.
#pragma once

namespace qv::sysinfo {

// Registers the notification once; true when it is registered (now or by an
// earlier call). LdrRegisterDllNotification is looked up at run time.
bool StartLibraryLoadGuard();

// True exactly while the registration is in place.
bool LibraryLoadGuardActive();

}  // namespace qv::sysinfo
