// Object directories in memory, filled the way NtQueryDirectoryObject fills
// the caller's block.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vmdetect/object_namespace.h"
#include "win/status.h"

namespace qv::vmdetect::testing {

// What the system answers at the end of a listing (STATUS_NO_MORE_ENTRIES)
// and for a name it lacks (STATUS_OBJECT_NAME_NOT_FOUND): failures the code
// under test must treat like any other.
constexpr win::NtStatus kStatusNoMoreEntries = static_cast<win::NtStatus>(0x8000001A);
constexpr win::NtStatus kStatusObjectNameNotFound = static_cast<win::NtStatus>(0xC0000034);

// How a fake directory lays out one entry in the block it fills.
enum class Layout { Sound, NameOutsideBlock, NoTerminator, LengthPastBlock, NullName, OddAddress };

struct FakeEntry {
  std::u16string name;
  Layout layout = Layout::Sound;
};

struct DirectoryState {
  int opens = 0;
  int closes = 0;
  int reads = 0;       // single-entry queries that delivered an entry or failed
  int bulk_reads = 0;  // bulk queries answered (refusals not counted)
  int refusals = 0;    // bulk queries refused
};

// Fills blocks the way NtQueryDirectoryObject does: the record, then the
// name and the type name, each terminated, inside the caller's block.
class FakeDirectory : public ObjectDirectory {
 public:
  FakeDirectory(const std::vector<FakeEntry>& entries, DirectoryState& state,
                win::NtStatus read_status, bool bulk, size_t bulk_batch)
      : entries_(entries),
        state_(state),
        read_status_(read_status),
        bulk_(bulk),
        bulk_batch_(bulk_batch) {}
  ~FakeDirectory() override { ++state_.closes; }

  win::NtStatus QueryEntry(void* buffer, uint32_t length, uint32_t* return_length) override {
    if (next_ >= entries_.size()) {
      *return_length = 0;
      return kStatusNoMoreEntries;
    }
    const FakeEntry& e = entries_[next_];
    const uint32_t needed = Needed(e);
    *return_length = needed;
    if (!buffer || length < needed) return win::kStatusBufferTooSmall;
    ++state_.reads;
    if (read_status_ < 0) return read_status_;
    Fill(static_cast<uint8_t*>(buffer), length, e);
    ++next_;
    return win::kStatusSuccess;
  }

  // Records of up to bulk_batch entries, a zeroed record, then their names,
  // each terminated; a malformed layout breaks its own entry as above.
  win::NtStatus QueryEntries(void* buffer, uint32_t length, uint32_t* return_length) override {
    *return_length = 0;
    if (!bulk_) {
      ++state_.refusals;
      return win::kStatusNotImplemented;
    }
    if (next_ >= entries_.size()) return kStatusNoMoreEntries;
    ++state_.bulk_reads;
    if (read_status_ < 0) return read_status_;
    auto* block = static_cast<uint8_t*>(buffer);
    const size_t count = std::min(bulk_batch_, entries_.size() - next_);
    size_t names = (count + 1) * sizeof(DirectoryEntryRecord);
    for (size_t i = 0; i < count; ++i) names += entries_[next_ + i].name.size() * 2 + 4;
    if (names > length) {
      *return_length = static_cast<uint32_t>(names);
      return win::kStatusBufferTooSmall;
    }
    uint8_t* chars = block + (count + 1) * sizeof(DirectoryEntryRecord);
    for (size_t i = 0; i < count; ++i) {
      const FakeEntry& e = entries_[next_ + i];
      const size_t bytes = e.name.size() * 2;
      uint8_t* at = chars + (e.layout == Layout::OddAddress ? 1 : 0);
      if (e.layout == Layout::NoTerminator) at = block + length - bytes;
      std::memcpy(at, e.name.data(), bytes);
      DirectoryEntryRecord record{};
      record.name = {static_cast<uint16_t>(bytes), static_cast<uint16_t>(bytes + 2),
                     reinterpret_cast<const char16_t*>(at)};
      if (e.layout == Layout::NameOutsideBlock)
        record.name.buffer = reinterpret_cast<const char16_t*>(block + length);
      if (e.layout == Layout::LengthPastBlock) record.name.length = 0xFFFE;
      if (e.layout == Layout::NullName) record.name.buffer = nullptr;
      std::memcpy(block + i * sizeof record, &record, sizeof record);
      chars += bytes + 4;
    }
    next_ += count;
    *return_length = static_cast<uint32_t>(names);
    return next_ < entries_.size() ? win::kStatusMoreEntries : win::kStatusSuccess;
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
  void Fill(uint8_t* block, uint32_t length, const FakeEntry& e) {
    DirectoryEntryRecord record{};
    uint8_t* chars =
        block + sizeof(DirectoryEntryRecord) + (e.layout == Layout::OddAddress ? 1 : 0);
    // Unterminated: the name ends where the caller's block ends.
    if (e.layout == Layout::NoTerminator) chars = block + length - e.name.size() * 2;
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
      record.name.buffer = reinterpret_cast<const char16_t*>(block + length);
    if (e.layout == Layout::LengthPastBlock) record.name.length = 0xFFFE;
    if (e.layout == Layout::NullName) record.name.buffer = nullptr;
    std::memcpy(block, &record, sizeof record);
  }

  const std::vector<FakeEntry>& entries_;
  DirectoryState& state_;
  win::NtStatus read_status_;
  bool bulk_;
  size_t bulk_batch_;
  size_t next_ = 0;
};

class FakeNamespace : public ObjectNamespace {
 public:
  std::map<std::u16string, std::vector<FakeEntry>> directories;
  DirectoryState state;
  win::NtStatus read_status = win::kStatusSuccess;
  bool bulk = false;  // as Wine: bulk queries refused
  size_t bulk_batch = 2;

  win::NtStatus OpenDirectory(const char16_t* path,
                              std::unique_ptr<ObjectDirectory>& directory) override {
    auto it = directories.find(path);
    if (it == directories.end()) return kStatusObjectNameNotFound;
    ++state.opens;
    directory = std::make_unique<FakeDirectory>(it->second, state, read_status, bulk, bulk_batch);
    return win::kStatusSuccess;
  }
};

}  // namespace qv::vmdetect::testing
