// Object directories in memory, filled the way NtQueryDirectoryObject fills
// the caller's block.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vmdetect/object_namespace.h"

namespace qv::vmdetect::testing {

// How a fake directory lays out one entry in the block it fills.
enum class Layout { Sound, NameOutsideBlock, NoTerminator, LengthPastBlock, NullName, OddAddress };

struct FakeEntry {
  std::u16string name;
  Layout layout = Layout::Sound;
};

struct DirectoryState {
  int opens = 0;
  int closes = 0;
  int reads = 0;
};

// Fills blocks the way NtQueryDirectoryObject does: the record, then the
// name and the type name, each terminated, inside the caller's block.
class FakeDirectory : public ObjectDirectory {
 public:
  FakeDirectory(const std::vector<FakeEntry>& entries, DirectoryState& state, NtStatus read_status)
      : entries_(entries), state_(state), readStatus_(read_status) {}
  ~FakeDirectory() override { ++state_.closes; }

  NtStatus QueryEntry(void* buffer, uint32_t length, uint32_t* return_length) override {
    if (next_ >= entries_.size()) {
      *return_length = 0;
      return kStatusNoMoreEntries;
    }
    const FakeEntry& e = entries_[next_];
    const uint32_t needed = Needed(e);
    *return_length = needed;
    if (!buffer || length < needed) return kStatusBufferTooSmall;
    ++state_.reads;
    if (readStatus_ < 0) return readStatus_;
    Fill(static_cast<uint8_t*>(buffer), e);
    ++next_;
    return kStatusSuccess;
  }

 private:
  static constexpr uint32_t kType = 6;  // "Device"
  static uint32_t Needed(const FakeEntry& e) {
    const uint32_t name_bytes = static_cast<uint32_t>(e.name.size() * 2);
    switch (e.layout) {
      case Layout::NoTerminator:
        return sizeof(DirectoryEntryRecord) + name_bytes;
      case Layout::OddAddress:
        return sizeof(DirectoryEntryRecord) + 1 + name_bytes + 2;
      default:
        return sizeof(DirectoryEntryRecord) + name_bytes + 2 + (kType + 1) * 2;
    }
  }
  void Fill(uint8_t* block, const FakeEntry& e) {
    DirectoryEntryRecord record{};
    uint8_t* chars =
        block + sizeof(DirectoryEntryRecord) + (e.layout == Layout::OddAddress ? 1 : 0);
    std::memcpy(chars, e.name.data(), e.name.size() * 2);
    record.name.length = static_cast<uint16_t>(e.name.size() * 2);
    record.name.maximum_length = static_cast<uint16_t>(e.name.size() * 2 + 2);
    record.name.buffer = reinterpret_cast<const char16_t*>(chars);
    if (e.layout == Layout::Sound || e.layout == Layout::LengthPastBlock) {
      uint8_t* type = chars + e.name.size() * 2 + 2;
      std::memcpy(type, u"Device", kType * 2);
      record.type_name = {kType * 2, (kType + 1) * 2, reinterpret_cast<const char16_t*>(type)};
    }
    if (e.layout == Layout::NameOutsideBlock)
      record.name.buffer = reinterpret_cast<const char16_t*>(block + Needed(e));
    if (e.layout == Layout::LengthPastBlock) record.name.length = 0xFFFE;
    if (e.layout == Layout::NullName) record.name.buffer = nullptr;
    std::memcpy(block, &record, sizeof record);
  }

  const std::vector<FakeEntry>& entries_;
  DirectoryState& state_;
  NtStatus readStatus_;
  size_t next_ = 0;
};

class FakeNamespace : public ObjectNamespace {
 public:
  std::map<std::u16string, std::vector<FakeEntry>> directories;
  DirectoryState state;
  NtStatus read_status = kStatusSuccess;

  NtStatus OpenDirectory(const char16_t* path,
                         std::unique_ptr<ObjectDirectory>& directory) override {
    auto it = directories.find(path);
    if (it == directories.end()) return kStatusObjectNameNotFound;
    ++state.opens;
    directory = std::make_unique<FakeDirectory>(it->second, state, read_status);
    return kStatusSuccess;
  }
};

}  // namespace qv::vmdetect::testing
