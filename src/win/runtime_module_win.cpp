#include "win/runtime_module.h"

namespace qv::win {
namespace {

HMODULE Open(const wchar_t* file, ModuleOrigin origin) noexcept {
  switch (origin) {
    case ModuleOrigin::kMapped:
      return ::GetModuleHandleW(file);
    case ModuleOrigin::kSystem32:
      return file != nullptr ? ::LoadLibraryExW(file, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)
                             : nullptr;
  }
  return nullptr;
}

}  // namespace

RuntimeModule::RuntimeModule(const wchar_t* file, ModuleOrigin origin) noexcept
    : module_(Open(file, origin)) {}

FARPROC RuntimeModule::FindAddress(const char* name) const noexcept {
  return module_ != nullptr ? ::GetProcAddress(module_, name) : nullptr;
}

}  // namespace qv::win
