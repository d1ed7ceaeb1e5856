#include "core/host_binding_win.h"

#include <windows.h>
#include <delayimp.h>

#include "core/text.h"

namespace qv::win {
namespace {

FARPROC WINAPI AnswerHostModule(unsigned notify, PDelayLoadInfo info) {
  if (notify == dliNotePreLoadLibrary && info != nullptr && info->szDll != nullptr &&
      EqualsIgnoreAsciiCase(info->szDll, "node.exe")) {
    return reinterpret_cast<FARPROC>(::GetModuleHandleA(nullptr));
  }
  return nullptr;  // every other module is left to the loader
}

}  // namespace

void BindToHostExecutable() noexcept { __pfnDliNotifyHook2 = AnswerHostModule; }

}  // namespace qv::win
