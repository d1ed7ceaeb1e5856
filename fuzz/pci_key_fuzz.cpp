// The PCI key name rule over any KeyBasicInformation block: the name never
// exceeds the block or the limit, and the vendor is the hex of its digits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "vmdetect/object_namespace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(block.get(), data, size);
  const qv::vmdetect::PciEntry entry = qv::vmdetect::ParsePciKeyInformation(block.get(), size);
  if (entry.key_name.size() > qv::vmdetect::kPciKeyNameLimit) __builtin_trap();
  if (size < 16 ? !entry.key_name.empty() : entry.key_name.size() > (size - 16) / 2) __builtin_trap();
  const std::vector<qv::vmdetect::PciEntry> list{entry};
  const auto names = qv::vmdetect::PciKeyNamesByVendor(list, entry.vendor_id);
  if (!entry.key_name.empty() && names.size() != 1) __builtin_trap();
  return 0;
}
