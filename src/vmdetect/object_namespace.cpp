#include "vmdetect/object_namespace.h"

#include <algorithm>
#include <cstring>

#include "core/text.h"

namespace qv::vmdetect {

const char16_t kPciEnumerationKey[] = u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\PCI";

namespace {

char16_t UnitAt(uintptr_t address) {
  char16_t unit;
  std::memcpy(&unit, reinterpret_cast<const void*>(address), sizeof unit);
  return unit;
}

}  // namespace

NtStatus CompareDirectoryEntry(const uint8_t* block, size_t filled, std::u16string_view wanted) {
  if (!block) return kStatusInvalidParameter1;
  if (!wanted.data()) return kStatusInvalidParameter2;
  if (wanted.empty()) return kStatusMemoryNotAllocated;
  if (filled < sizeof(DirectoryEntryRecord)) return kStatusAccessViolation;

  DirectoryEntryRecord entry;
  std::memcpy(&entry, block, sizeof entry);
  if (!entry.name.buffer) return kStatusUnsuccessful;
  if (entry.name.buffer == wanted.data()) return kStatusSuccess;

  // The name's characters must lie inside what the system filled, aligned,
  // with their length and a terminating NUL before the end.
  const uintptr_t begin = reinterpret_cast<uintptr_t>(block);
  const uintptr_t end = begin + filled;
  const uintptr_t name = reinterpret_cast<uintptr_t>(entry.name.buffer);
  if (name < begin || name >= end || (name - begin) % sizeof(char16_t) != 0)
    return kStatusAccessViolation;
  if (entry.name.length > end - name) return kStatusAccessViolation;
  uintptr_t nul = name;
  while (nul + sizeof(char16_t) <= end && UnitAt(nul) != u'\0') nul += sizeof(char16_t);
  if (nul + sizeof(char16_t) > end) return kStatusAccessViolation;

  // Both read up to their terminating NUL, so only names of the same length match.
  std::u16string_view wanted_text = wanted.substr(0, std::min(wanted.find(u'\0'), wanted.size()));
  const size_t entry_units = (nul - name) / sizeof(char16_t);
  if (entry_units != wanted_text.size()) return kStatusUnsuccessful;
  for (size_t i = 0; i < entry_units; ++i) {
    if (AsciiLower(UnitAt(name + i * sizeof(char16_t))) != AsciiLower(wanted_text[i]))
      return kStatusUnsuccessful;
  }
  return kStatusSuccess;
}

NtStatus FindObjectDirectoryEntry(ObjectNamespace& ns, SystemApi& api, const char16_t* path,
                                  std::u16string_view wanted) {
  if (!path) return kStatusInvalidParameter2;
  std::unique_ptr<ObjectDirectory> directory;
  NtStatus status = ns.OpenDirectory(path, directory);
  if (status < 0) return status;
  if (!directory) return kStatusUnsuccessful;

  for (;;) {
    uint32_t needed = 0;
    NtStatus size_status = directory->QueryEntry(nullptr, 0, &needed);
    if (size_status != kStatusBufferTooSmall) {
      // An answer without an entry is not a find, whatever its sign.
      status = size_status < 0 ? size_status : kStatusUnsuccessful;
      break;
    }
    HeapBlock block = HeapBlock::Zeroed(api, needed);
    if (!block) {
      status = size_status;
      break;
    }
    // What the system wrote lies inside the block, names included; the rest
    // of it is zeroed. Every pointer is checked against the whole block
    // rather than the returned length, whose meaning for a single entry
    // differs between systems.
    uint32_t returned = 0;
    status = directory->QueryEntry(block.data(), needed, &returned);
    if (status < 0) break;
    NtStatus compared = CompareDirectoryEntry(block.data(), block.size(), wanted);
    if (compared == kStatusSuccess || compared == kStatusAccessViolation) {
      status = compared;
      break;
    }
  }
  return status;  // the directory closes as it goes out of scope
}

std::vector<std::string> NamesPresentInDirectory(ObjectNamespace& ns, SystemApi& api,
                                                 const char16_t* path,
                                                 const std::vector<const char16_t*>& names) {
  std::vector<std::string> present;
  for (const char16_t* name : names) {
    if (!name) continue;
    std::u16string_view text(name);
    if (FindObjectDirectoryEntry(ns, api, path, text) >= 0) present.push_back(Utf16ToUtf8(text));
  }
  return present;
}

uint32_t ParseHexPrefix(std::u16string_view text) {
  uint32_t value = 0;
  for (char16_t c : text) {
    c = AsciiLower(c);
    if (c >= u'0' && c <= u'9') {
      value = value * 16 + (c - u'0');
    } else if (c >= u'a' && c <= u'f') {
      value = value * 16 + (c - u'a' + 10);
    } else {
      break;
    }
  }
  return value;
}

PciEntry ParsePciKeyInformation(const uint8_t* block, size_t filled) {
  // KEY_BASIC_INFORMATION: last write time (8), title index (4), name length
  // in bytes (4), then the name's characters, unterminated.
  constexpr size_t kNameOffset = 16;
  PciEntry entry;
  if (!block || filled < kNameOffset) return entry;
  size_t units = LoadLe32(block + 12) / sizeof(char16_t);
  units = std::min({units, (filled - kNameOffset) / sizeof(char16_t), kPciKeyNameLimit});
  entry.key_name.resize(units);
  if (units) std::memcpy(&entry.key_name[0], block + kNameOffset, units * sizeof(char16_t));
  if (!entry.key_name.empty()) {
    std::u16string_view digits =
        std::u16string_view(entry.key_name).substr(std::min<size_t>(4, units), 4);
    entry.vendor_id = ParseHexPrefix(digits);
  }
  return entry;
}

void EnumeratePciDevices(RegistryKeyOpener& registry, SystemApi& api,
                         std::vector<PciEntry>& entries) {
  entries.clear();
  std::unique_ptr<RegistrySubkeys> key = registry.OpenKey(kPciEnumerationKey);
  if (!key) return;
  for (uint32_t index = 0;; ++index) {
    uint32_t needed = 0;
    (void)key->EnumerateKey(index, nullptr, 0, &needed);
    HeapBlock block = HeapBlock::Zeroed(api, needed);
    if (!block) break;
    uint32_t returned = 0;
    if (key->EnumerateKey(index, block.data(), needed, &returned) < 0) break;
    entries.insert(entries.begin(), ParsePciKeyInformation(block.data(), block.size()));
  }
}

std::vector<std::string> PciKeyNamesByVendor(const std::vector<PciEntry>& entries,
                                             uint32_t vendor_id) {
  std::vector<std::string> names;
  for (const PciEntry& entry : entries) {
    if (entry.vendor_id == vendor_id) names.push_back(Utf16ToUtf8(entry.key_name));
  }
  return names;
}

}  // namespace qv::vmdetect
