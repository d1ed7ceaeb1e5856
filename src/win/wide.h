// UTF-16 on Windows is wchar_t; the platform-neutral code uses char16_t.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace qv::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wchar_t is UTF-16");

inline std::u16string_view View(const wchar_t* text, size_t length) noexcept {
  return {reinterpret_cast<const char16_t*>(text), length};
}
inline std::u16string_view View(const wchar_t* text) noexcept {
  return text ? View(text, ::wcslen(text)) : std::u16string_view{};
}
inline const wchar_t* Wide(const std::u16string& text) noexcept {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace qv::win
