// The directory-entry comparison and the name reader over any block the
// system could fill, a single entry or a bulk list of records. The first
// input byte picks where the first entry's name pointer points (inside the
// block, at any offset, or the raw bytes as they stand); the rest is the
// block. Every entry reaching outside the block must be refused, never read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "vmdetect/object_namespace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  // A block of exactly the filled size, so that ASan sees any read past it.
  std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(block.get(), data, size);
  if (size >= sizeof(qv::vmdetect::DirectoryEntryRecord) && (mode & 0x80) == 0) {
    qv::vmdetect::DirectoryEntryRecord entry;
    std::memcpy(&entry, block.get(), sizeof entry);
    entry.name.buffer = reinterpret_cast<const char16_t*>(block.get() + (mode % (size + 1)));
    std::memcpy(block.get(), &entry, sizeof entry);
  }
  static const std::u16string names[] = {u"VBoxGuest", u"x", std::u16string(u"a\0b", 3)};
  for (const std::u16string& wanted : names) {
    (void)qv::vmdetect::CompareDirectoryEntry(block.get(), size, wanted);
  }
  // Every record of a bulk list, up to the first that ends it or reaches out.
  std::u16string name;
  for (size_t offset = 0;; offset += sizeof(qv::vmdetect::DirectoryEntryRecord)) {
    if (qv::vmdetect::DirectoryEntryName(block.get(), size, offset, name) < 0) break;
  }
  return 0;
}
