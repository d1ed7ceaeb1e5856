#include "desktop/shell_win.h"

#include <windows.h>

#include <string>

#include "win/owners.h"

namespace qv::desktop {

bool LaunchExplorer() {
  wchar_t directory[MAX_PATH];
  const UINT length = ::GetWindowsDirectoryW(directory, MAX_PATH);
  // A directory that does not fit leaves the buffer unfilled: no path.
  if (length == 0 || length >= MAX_PATH) return false;
  std::wstring path(directory, length);
  path += L"\\explorer.exe";

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION created{};
  const BOOL ok = ::CreateProcessW(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &created);
  win::unique_handle thread(created.hThread);
  win::unique_handle process(created.hProcess);
  thread.reset();
  process.reset();
  return ok != FALSE;
}

}  // namespace qv::desktop
