#include "win/thread_name.h"

#include <windows.h>

#include "win/runtime_module.h"

namespace qv::win {

bool NameCurrentThread(const wchar_t* name) noexcept {
  // The SDK headers of this toolchain do not declare it.
  using SetThreadDescriptionFn = HRESULT WINAPI(HANDLE, PCWSTR);
  struct ThreadNameFunctions {
    RuntimeModule kernel32 = Kernel32();
    SetThreadDescriptionFn* set_description =
        kernel32.Find<SetThreadDescriptionFn>("SetThreadDescription");
  };
  static const ThreadNameFunctions table;
  return table.set_description != nullptr &&
         SUCCEEDED(table.set_description(::GetCurrentThread(), name));
}

}  // namespace qv::win
