// Starting the Windows shell again.
#pragma once

namespace qv::desktop {

// Starts the Windows directory's explorer.exe without waiting for it or
// keeping its handles; true when the process was created.
bool LaunchExplorer();

}  // namespace qv::desktop
