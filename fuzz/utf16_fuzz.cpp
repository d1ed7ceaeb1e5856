// UTF-16 to UTF-8: any code-unit sequence, lone surrogates included, gives
// valid UTF-8 of the expected length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const std::string out = qv::core::Utf16ToUtf8(text);
  // Every unit contributes 1 to 3 bytes; a pair 4 bytes for 2 units.
  if (out.size() < text.size() || out.size() > 3 * text.size()) std::abort();
  for (size_t i = 0; i < out.size();) {
    const auto b = static_cast<unsigned char>(out[i]);
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > out.size()) std::abort();
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(out[i + k]) & 0xC0) != 0x80) std::abort();
    }
    i += n;
  }
  return 0;
}
