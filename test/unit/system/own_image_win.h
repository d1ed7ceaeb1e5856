// This test process's own image: its full path and its file name.
#pragma once

#include <windows.h>

#include <string>

#include "win/wide.h"

namespace qv::system::testing {

inline std::u16string OwnImagePath() {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::u16string(win::View(path, n));
}

inline std::u16string OwnExeName() {
  const std::u16string path = OwnImagePath();
  return path.substr(path.rfind(u'\\') + 1);
}

}  // namespace qv::system::testing
