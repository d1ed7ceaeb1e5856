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
  const qv::vmdetect::PciEntry entry = qv::vmdetect::parsePciKeyInformation(block.get(), size);
  if (entry.keyName.size() > qv::vmdetect::kPciKeyNameLimit) __builtin_trap();
  if (size < 16 ? !entry.keyName.empty() : entry.keyName.size() > (size - 16) / 2) __builtin_trap();
  const std::vector<qv::vmdetect::PciEntry> list{entry};
  const auto names = qv::vmdetect::pciKeyNamesByVendor(list, entry.vendorId);
  if (!entry.keyName.empty() && names.size() != 1) __builtin_trap();
  return 0;
}
