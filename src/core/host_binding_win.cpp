#include "core/host_binding_win.h"

#include <windows.h>
#include <delayimp.h>

#include "core/text.h"
#include "win/runtime_module.h"

namespace qv::core {
namespace {

FARPROC WINAPI AnswerDelayLoad(unsigned notify, PDelayLoadInfo info) {
  if (notify != dliNotePreLoadLibrary || info == nullptr || info->szDll == nullptr) return nullptr;
  if (core::EqualsIgnoreAsciiCase(info->szDll, "node.exe")) {
    return reinterpret_cast<FARPROC>(::GetModuleHandleA(nullptr));
  }
  // A system DLL outside the KnownDLLs: from System32 only, never from the
  // add-on's folder, which a per-user install lets the user write.
  if (core::EqualsIgnoreAsciiCase(info->szDll, "iphlpapi.dll")) {
    return reinterpret_cast<FARPROC>(win::System32Module(L"iphlpapi.dll").get());
  }
  return nullptr;  // every other module is left to the loader
}

}  // namespace

void BindToHostExecutable() noexcept { __pfnDliNotifyHook2 = AnswerDelayLoad; }

void KeepLoadedForProcessLife() noexcept {
  // A pinned module is never unloaded and needs no reference to be released.
  HMODULE self = nullptr;
  (void)::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
      reinterpret_cast<LPCWSTR>(reinterpret_cast<const void*>(&KeepLoadedForProcessLife)), &self);
}

}  // namespace qv::core
