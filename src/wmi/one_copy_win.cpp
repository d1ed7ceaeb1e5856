#include "wmi/one_copy_win.h"

#include <windows.h>

#include <cwchar>
#include <string>

#include "core/text.h"
#include "win/owners.h"

namespace qv::wmi {
namespace {

// Room for the longest path the system gives (32,767 characters) and its end.
constexpr DWORD kPathChars = 32768;
constexpr DWORD kClaimBytes = kPathChars * sizeof(wchar_t);

std::wstring ClaimName() {
  return L"Local\\quorvane-native-copy-" + std::to_wstring(::GetCurrentProcessId());
}

std::wstring ThisCopyPath() {
  HMODULE self = nullptr;
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(reinterpret_cast<const void*>(&ThisCopyPath)), &self)) {
    return {};
  }
  std::wstring path(kPathChars, L'\0');
  const DWORD n = ::GetModuleFileNameW(self, path.data(), kPathChars);
  path.resize(n < kPathChars ? n : 0);
  return path;
}

std::string Utf8(const std::wstring& text) {
  return core::Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

struct Claim {
  Claim() {
    const std::wstring path = ThisCopyPath();
    this_copy = Utf8(path);
    const std::wstring name = ClaimName();
    section.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                       kClaimBytes, name.c_str()));
    // Made by another copy: it is theirs. A section that cannot be made at
    // all claims nothing, and the copy loads unchecked rather than not at all.
    const bool theirs = section && ::GetLastError() == ERROR_ALREADY_EXISTS;
    win::unique_mapped_view view(section ? ::MapViewOfFile(section.get(), FILE_MAP_WRITE, 0, 0, 0)
                                         : nullptr);
    if (!theirs) {
      mine = true;
      if (view) std::wcsncpy(static_cast<wchar_t*>(view.get()), path.c_str(), kPathChars - 1);
      return;
    }
    // The owner writes its path just after making the section; a copy that
    // registers at that very moment may read it empty.
    if (view) {
      const auto* text = static_cast<const wchar_t*>(view.get());
      loaded = Utf8(std::wstring(text, ::wcsnlen(text, kPathChars)));
    }
    section.reset();
  }
  win::unique_handle section;  // held for the binary's life by the copy that made it
  bool mine = false;
  std::string this_copy;
  std::string loaded;
};

}  // namespace

CopyClaim ClaimProcess() {
  // Made at the first registration of this copy, kept with the module,
  // which stays loaded for the process's life once registered.
  static const Claim* const claim = new Claim();
  return {claim->mine, claim->this_copy, claim->loaded};
}

}  // namespace qv::wmi
