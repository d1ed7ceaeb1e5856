// The firmware text filter and tokeniser over any table bytes: the filter
// keeps only its characters, and the tokens joined give the text back
// without its NUL bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vmdetect/firmware.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = qv::vmdetect::PrintableFirmwareText(data, size);
  if (text.size() > size) __builtin_trap();
  std::string without_nul;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!(u == 0 || u == '\t' || u == '\n' || u == '\r' || (u >= 0x20 && u < 0x7F)))
      __builtin_trap();
    if (u != 0) without_nul += c;
  }
  const auto tokens = qv::vmdetect::SplitFirmwareText(text);
  if (qv::vmdetect::JoinTokens(tokens) != without_nul) __builtin_trap();
  for (const std::string& t : tokens) {
    if (t.find('\0') != std::string::npos) __builtin_trap();
  }
  return 0;
}
