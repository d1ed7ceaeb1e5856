#include "core/diagnostics.h"

#include <cstdio>

namespace qv::core {

std::string StatusLine(std::string_view message, uint32_t status) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(status));
  std::string line(message);
  line += hex;
  line += '\n';
  return line;
}

std::string ComFallbackText(uint32_t status) {
  char text[48];
  if (status >= 0x80040201u && status <= 0x8004FFFFu) {
    std::snprintf(text, sizeof text, "IDispatch error #%d", static_cast<int>(status - 0x80040200u));
  } else {
    std::snprintf(text, sizeof text, "Unknown error 0x%0lX", static_cast<unsigned long>(status));
  }
  return text;
}

std::string WithoutTrailingLineBreak(std::string text) {
  // System texts end in CR LF: one line feed, then one carriage return.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

std::string ComFailureLines(std::string_view message, uint32_t status, std::string_view text) {
  std::string out = StatusLine(message, status);
  out += text;
  out += '\n';
  return out;
}

void WriteStdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace qv::core
