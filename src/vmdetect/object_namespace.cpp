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

win::NtStatus DirectoryEntryName(const uint8_t* block, size_t filled, size_t offset,
                                 std::u16string& name) {
  name.clear();
  if (!block || offset > filled || filled - offset < sizeof(DirectoryEntryRecord))
    return win::kStatusAccessViolation;
  DirectoryEntryRecord entry;
  std::memcpy(&entry, block + offset, sizeof entry);
  if (!entry.name.buffer) return win::kStatusUnsuccessful;

  // The name's characters must lie inside what the system filled, aligned,
  // with their length and a terminating NUL before the end.
  const uintptr_t begin = reinterpret_cast<uintptr_t>(block);
  const uintptr_t end = begin + filled;
  const uintptr_t chars = reinterpret_cast<uintptr_t>(entry.name.buffer);
  if (chars < begin || chars >= end || (chars - begin) % sizeof(char16_t) != 0)
    return win::kStatusAccessViolation;
  if (entry.name.length > end - chars) return win::kStatusAccessViolation;
  uintptr_t nul = chars;
  while (nul + sizeof(char16_t) <= end && UnitAt(nul) != u'\0') nul += sizeof(char16_t);
  if (nul + sizeof(char16_t) > end) return win::kStatusAccessViolation;
  name.resize((nul - chars) / sizeof(char16_t));
  if (!name.empty()) std::memcpy(&name[0], entry.name.buffer, nul - chars);
  return win::kStatusSuccess;
}

namespace {

// Both read up to their terminating NUL, so only names of the same length match.
bool SameName(std::u16string_view entry, std::u16string_view wanted) {
  wanted = wanted.substr(0, std::min(wanted.find(u'\0'), wanted.size()));
  if (entry.size() != wanted.size()) return false;
  for (size_t i = 0; i < entry.size(); ++i) {
    if (core::AsciiLower(entry[i]) != core::AsciiLower(wanted[i])) return false;
  }
  return true;
}

constexpr size_t kFirstEntryBlock = 1024;
constexpr size_t kBulkBlock = 16384;
// A bound on any walk, far above what a directory holds.
constexpr size_t kEntryLimit = 1 << 20;

bool Refused(win::NtStatus status) {
  return status == win::kStatusNotImplemented || status == win::kStatusInvalidParameter ||
         status == win::kStatusInvalidInfoClass;
}

}  // namespace

win::NtStatus CompareDirectoryEntry(const uint8_t* block, size_t filled,
                                    std::u16string_view wanted) {
  if (!block) return win::kStatusInvalidParameter1;
  if (!wanted.data()) return win::kStatusInvalidParameter2;
  if (wanted.empty()) return win::kStatusMemoryNotAllocated;
  if (filled < sizeof(DirectoryEntryRecord)) return win::kStatusAccessViolation;
  DirectoryEntryRecord entry;
  std::memcpy(&entry, block, sizeof entry);
  if (entry.name.buffer && entry.name.buffer == wanted.data()) return win::kStatusSuccess;
  std::u16string name;
  const win::NtStatus status = DirectoryEntryName(block, filled, 0, name);
  if (status < 0) return status;
  return SameName(name, wanted) ? win::kStatusSuccess : win::kStatusUnsuccessful;
}

bool DirectoryListings::Holds(const char16_t* path, std::u16string_view wanted) {
  if (!path || wanted.empty()) return false;
  const std::vector<std::u16string>* names = Listing(path);
  if (!names) return false;
  for (const std::u16string& name : *names) {
    if (SameName(name, wanted)) return true;
  }
  return false;
}

std::vector<std::string> DirectoryListings::NamesPresent(
    const char16_t* path, const std::vector<const char16_t*>& names) {
  std::vector<std::string> present;
  for (const char16_t* name : names) {
    if (name && Holds(path, name)) present.push_back(core::Utf16ToUtf8(std::u16string_view(name)));
  }
  return present;
}

const std::vector<std::u16string>* DirectoryListings::Listing(const char16_t* path) {
  auto it = listings_.find(path);
  if (it != listings_.end()) return &it->second;
  std::unique_ptr<ObjectDirectory> directory;
  if (ns_.OpenDirectory(path, directory) < 0 || !directory) return nullptr;
  std::vector<std::u16string> names;
  if (bulk_refused_ || !ReadInBulk(*directory, names)) {
    // Refused before any entry was read: the enumeration context is still
    // at the start, and later directories are read one entry at a time.
    bulk_refused_ = true;
    ReadOneByOne(*directory, names);
  }
  return &listings_.emplace(path, std::move(names)).first->second;
}

bool DirectoryListings::ReadInBulk(ObjectDirectory& directory, std::vector<std::u16string>& names) {
  win::unique_heap_block block = win::unique_heap_block::Zeroed(api_, kBulkBlock);
  if (!block) return true;  // nothing read, nothing refused
  for (bool first = true; names.size() < kEntryLimit; first = false) {
    uint32_t returned = 0;
    win::NtStatus status =
        directory.QueryEntries(block.data(), static_cast<uint32_t>(block.size()), &returned);
    if (first && Refused(status)) return false;
    if (status == win::kStatusBufferTooSmall && returned > block.size()) {
      // Not even one entry fits: a larger block, then the same entry again.
      block = win::unique_heap_block::Zeroed(api_, returned);
      if (!block) return true;
      continue;
    }
    if (status < 0) return true;  // STATUS_NO_MORE_ENTRIES, or a failure: the list ends
    for (size_t offset = 0;; offset += sizeof(DirectoryEntryRecord)) {
      std::u16string name;
      const win::NtStatus read = DirectoryEntryName(block.data(), block.size(), offset, name);
      if (read == win::kStatusUnsuccessful) break;  // the zeroed record after the last
      if (read < 0) return true;                    // reaches outside the block: the list ends here
      names.push_back(std::move(name));
    }
    if (status != win::kStatusMoreEntries) return true;
    std::memset(block.data(), 0, block.size());
  }
  return true;
}

void DirectoryListings::ReadOneByOne(ObjectDirectory& directory,
                                     std::vector<std::u16string>& names) {
  win::unique_heap_block block = win::unique_heap_block::Zeroed(api_, kFirstEntryBlock);
  for (size_t entries = 0; block && entries < kEntryLimit; ++entries) {
    uint32_t returned = 0;
    win::NtStatus status =
        directory.QueryEntry(block.data(), static_cast<uint32_t>(block.size()), &returned);
    if (status == win::kStatusBufferTooSmall && returned > block.size()) {
      // The context stays at this entry: read it again into a block it fits.
      block = win::unique_heap_block::Zeroed(api_, returned);
      continue;
    }
    // A success that delivered nothing is the end too. Every pointer is
    // checked against the whole block rather than the returned length, whose
    // meaning for a single entry differs between systems.
    if (status < 0 || returned == 0) return;
    std::u16string name;
    const win::NtStatus read = DirectoryEntryName(block.data(), block.size(), 0, name);
    if (read == win::kStatusAccessViolation) return;
    if (read >= 0) names.push_back(std::move(name));
    std::memset(block.data(), 0, block.size());
  }
}

uint32_t ParseHexPrefix(std::u16string_view text) {
  uint32_t value = 0;
  for (char16_t c : text) {
    c = core::AsciiLower(c);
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
    win::unique_heap_block block = win::unique_heap_block::Zeroed(api, needed);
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
    if (entry.vendor_id == vendor_id) names.push_back(core::Utf16ToUtf8(entry.key_name));
  }
  return names;
}

}  // namespace qv::vmdetect
