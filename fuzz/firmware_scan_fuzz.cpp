// The byte-signature scan over any table bytes: every signature it reports
// occurs in the bytes, once, in table order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "vmdetect/firmware.h"
#include "vmdetect/signatures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& table = qv::vmdetect::kEmulatorFirmwareWords;
  const auto found = qv::vmdetect::SignaturesInBytes(data, size, table);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t last = 0;
  for (const std::string& s : found) {
    if (bytes.find(s) == std::string_view::npos) __builtin_trap();
    const auto at = std::find(table.begin(), table.end(), s);
    if (at == table.end()) __builtin_trap();
    const size_t index = static_cast<size_t>(at - table.begin()) + 1;
    if (index <= last) __builtin_trap();  // out of table order, or twice
    last = index;
  }
  // Nothing missed: every signature present is reported.
  size_t present = 0;
  for (std::string_view s : table) present += !s.empty() && bytes.find(s) != std::string_view::npos;
  if (present != found.size()) __builtin_trap();
  return 0;
}
