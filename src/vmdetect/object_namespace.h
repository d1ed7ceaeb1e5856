// Lookups below the Win32 layer: named entries of the kernel's object
// directories, and the PCI device keys of the registry's enumeration tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vmdetect/evidence.h"
#include "vmdetect/system_api.h"
#include "win/status.h"

namespace qv::vmdetect {

// UNICODE_STRING: lengths in bytes, then the characters.
struct CountedString {
  uint16_t length;
  uint16_t maximum_length;
  const char16_t* buffer;
};

// OBJECT_DIRECTORY_INFORMATION: the head of the block a directory read fills;
// the names' characters follow it inside the same block.
struct DirectoryEntryRecord {
  CountedString name;
  CountedString type_name;
};

// An opened object directory, read from its start (NtQueryDirectoryObject,
// no restart, the directory's own enumeration context). Dropping it closes
// the directory.
class ObjectDirectory {
 public:
  virtual ~ObjectDirectory() = default;
  // One entry.
  virtual win::NtStatus QueryEntry(void* buffer, uint32_t length, uint32_t* return_length) = 0;
  // As many entries as the block holds: their records, a zeroed record,
  // then the names. STATUS_MORE_ENTRIES when some are left.
  virtual win::NtStatus QueryEntries(void* buffer, uint32_t length, uint32_t* return_length) = 0;
};

class ObjectNamespace {
 public:
  virtual ~ObjectNamespace() = default;
  // NtOpenDirectoryObject(DIRECTORY_QUERY) of the path, case-insensitive.
  virtual win::NtStatus OpenDirectory(const char16_t* path,
                                      std::unique_ptr<ObjectDirectory>& directory) = 0;
};

// An opened registry key whose subkeys are listed by index
// (NtEnumerateKey, KeyBasicInformation). Dropping it closes the key.
class RegistrySubkeys {
 public:
  virtual ~RegistrySubkeys() = default;
  virtual win::NtStatus EnumerateKey(uint32_t index, void* buffer, uint32_t length,
                                     uint32_t* result_length) = 0;
};

class RegistryKeyOpener {
 public:
  virtual ~RegistryKeyOpener() = default;
  // NtOpenKey(KEY_ENUMERATE_SUB_KEYS) of a native path; null when it fails.
  virtual std::unique_ptr<RegistrySubkeys> OpenKey(const char16_t* path) = 0;
};

extern const char16_t kPciEnumerationKey[];
constexpr size_t kPciKeyNameLimit = 260;

// The name of the entry record at `offset` in a block of `filled` bytes that
// the system filled: its characters up to their NUL. win::kStatusUnsuccessful for
// a record without a name (the zeroed record that ends a list), and
// STATUS_ACCESS_VIOLATION when the record, a character or the NUL would lie
// outside the block or the characters are not aligned.
win::NtStatus DirectoryEntryName(const uint8_t* block, size_t filled, size_t offset,
                                 std::u16string& name);

// Compares one directory entry, in a block of `filled` bytes that the system
// filled, with the wanted name (no name: null data). 0 on a match. Every
// pointer and length of the entry is checked against the block before it is
// read: an entry that reaches outside it gives STATUS_ACCESS_VIOLATION.
win::NtStatus CompareDirectoryEntry(const uint8_t* block, size_t filled,
                                    std::u16string_view wanted);

// The names of the object directories one detectVM call asks about, each
// directory read once, in bulk where the system allows it and one entry at a
// time where it refuses (as Wine does), and then shared by every probe. A
// directory that does not open is not kept: the next question opens it again.
class DirectoryListings {
 public:
  DirectoryListings(ObjectNamespace& ns, SystemApi& api) : ns_(ns), api_(api) {}

  // Whether the directory holds an entry of the wanted name, ignoring ASCII
  // case. An entry that reaches outside what the system filled ends the
  // directory's list there.
  bool Holds(const char16_t* path, std::u16string_view wanted);
  // Those names, in list order and as UTF-8, that the directory holds.
  std::vector<std::string> NamesPresent(const char16_t* path,
                                        const std::vector<const char16_t*>& names);

 private:
  const std::vector<std::u16string>* Listing(const char16_t* path);
  bool ReadInBulk(ObjectDirectory& directory, std::vector<std::u16string>& names);
  void ReadOneByOne(ObjectDirectory& directory, std::vector<std::u16string>& names);

  ObjectNamespace& ns_;
  SystemApi& api_;
  bool bulk_refused_ = false;
  std::map<std::u16string, std::vector<std::u16string>> listings_;
};

// Value of hexadecimal digits up to the first other character.
uint32_t ParseHexPrefix(std::u16string_view text);

// One entry from a KeyBasicInformation block of which `filled` bytes count.
PciEntry ParsePciKeyInformation(const uint8_t* block, size_t filled);

// Replaces the list with the subkeys of the PCI enumeration key, the last
// enumerated first.
void EnumeratePciDevices(RegistryKeyOpener& registry, SystemApi& api,
                         std::vector<PciEntry>& entries);

// The key names of one vendor, in list order, as UTF-8.
std::vector<std::string> PciKeyNamesByVendor(const std::vector<PciEntry>& entries,
                                             uint32_t vendor_id);

}  // namespace qv::vmdetect
