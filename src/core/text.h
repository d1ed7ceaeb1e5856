// Text helpers shared by every subsystem. Native narrow text is UTF-8; UTF-16
// text from the system is narrowed with Utf16ToUtf8. Where names are compared
// ignoring case, only the ASCII letters A to Z are folded: no locale, no
// Unicode folding.
#pragma once

#include <string>
#include <string_view>

namespace qv::core {

// Encodes UTF-16 as UTF-8. A surrogate pair becomes one 4-byte sequence; an
// unpaired surrogate (which no valid text holds) becomes U+FFFD, the
// replacement character, as the script engine itself shows such text.
std::string Utf16ToUtf8(std::u16string_view text);

constexpr char AsciiLower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char16_t AsciiLower(char16_t c) noexcept {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) noexcept;
bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) noexcept;

std::string AsciiLowered(std::string_view text);
std::u16string AsciiLowered(std::u16string_view text);

// Widens ASCII text to UTF-16 (for literal names handed to wide system calls).
std::u16string AsciiToUtf16(std::string_view ascii);

}  // namespace qv::core
