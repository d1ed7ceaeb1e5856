// Functions resolved at run time rather than imported: not every Windows (nor
// Wine) exports every one of them (SetThreadDescription came only with
// Windows 10, for one), and a missing static import would stop the whole
// add-on from loading.
//
// Each user keeps a table: a struct whose first member is the module and
// whose other members are the typed entries found in it, held in a
// function-local static so that the table is resolved once, thread-safely.
// An entry is null when its module or its export is missing.
//
//   struct PowerFunctions {
//     win::RuntimeModule kernel32 = win::Kernel32();
//     decltype(&::PowerSetRequest) set = QV_RUNTIME_FUNCTION(kernel32, PowerSetRequest);
//   };
//   const PowerFunctions& Power() { static const PowerFunctions table; return table; }
#pragma once

#include <windows.h>

namespace qv::win {

// Where a module looked up at run time comes from.
enum class ModuleOrigin {
  // In the process before the add-on and never unloaded (ntdll, kernel32, the
  // host executable): found, never loaded.
  kMapped,
  // A system DLL outside the KnownDLLs: loaded from System32 only, never from
  // the add-on's folder, which a per-user install lets the user write. Kept
  // loaded for the process's life: what it handed out may be in use, and a
  // FreeLibrary from static destruction would run inside the loader's detach
  // notification.
  kSystem32,
};

// A module whose exports are looked up by name; found or loaded when made.
class RuntimeModule {
 public:
  // A null file names the host executable (kMapped only).
  RuntimeModule(const wchar_t* file, ModuleOrigin origin) noexcept;

  explicit operator bool() const noexcept { return module_ != nullptr; }
  HMODULE get() const noexcept { return module_; }

  // The named export typed as Fn, or null when the module or the export is missing.
  template <typename Fn>
  Fn* Find(const char* name) const noexcept {
    return reinterpret_cast<Fn*>(reinterpret_cast<void*>(FindAddress(name)));
  }

 private:
  FARPROC FindAddress(const char* name) const noexcept;

  HMODULE module_;
};

inline RuntimeModule Ntdll() noexcept { return {L"ntdll.dll", ModuleOrigin::kMapped}; }
inline RuntimeModule Kernel32() noexcept { return {L"kernel32.dll", ModuleOrigin::kMapped}; }
inline RuntimeModule HostExecutable() noexcept { return {nullptr, ModuleOrigin::kMapped}; }
inline RuntimeModule System32Module(const wchar_t* file) noexcept {
  return {file, ModuleOrigin::kSystem32};
}

}  // namespace qv::win

// The entry for a function the SDK declares, typed by that declaration (as
// WIL's GetProcAddressByFunctionDeclaration), so that the name looked up and
// the type called cannot disagree. Functions the SDK does not declare (most of
// ntdll's) are found with Find and a type of their own.
#define QV_RUNTIME_FUNCTION(module, function) (module).Find<decltype(::function)>(#function)
