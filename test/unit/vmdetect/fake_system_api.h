// A SystemApi over in-memory firmware tables and a counting heap. Every
// heap block is a separate allocation, so the sanitizers see any read past
// a block the code under test was given.
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "vmdetect/system_api.h"

namespace qv::vmdetect::testing {

class FakeSystemApi : public SystemApi {
 public:
  // Firmware tables by (provider, table id).
  std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> tables;
  // What EnumSystemFirmwareTables lists, by provider; a provider not here fails.
  std::map<uint32_t, std::vector<uint32_t>> listings;
  // The error a failing firmware call leaves (Wine leaves 0).
  uint32_t failure_error = 1;
  int firmware_reads = 0;  // GetSystemFirmwareTable calls
  // Allocations after this many succeed no more (-1: never fail).
  int allocations_before_failure = -1;

  size_t live_blocks() const { return live_.size(); }
  size_t allocations() const { return allocations_; }

  Bool32 GetLogicalProcessorInformation(LogicalProcessorRecord*, uint32_t*) override {
    return Fail(0);
  }
  Bool32 GetDiskFreeSpaceExW(const char16_t*, uint64_t*, uint64_t*, uint64_t*) override {
    return Fail(0);
  }
  uint32_t GetLastError() override { return lastError_; }
  Bool32 GlobalMemoryStatusEx(MemoryStatusEx*) override { return Fail(0); }
  HResult CoInitializeEx(void*, uint32_t) override { return static_cast<HResult>(0x80004005); }
  HResult CoCreateInstance(const Guid&, void*, uint32_t, const Guid&, void** object) override {
    if (object) *object = nullptr;
    return static_cast<HResult>(0x80004005);
  }
  void CoUninitialize() override {}
  HResult EnumAudioEndpoints(IMMDeviceEnumerator*, int32_t, uint32_t,
                             IMMDeviceCollection**) override {
    return static_cast<HResult>(0x80004005);
  }
  HResult GetCount(IMMDeviceCollection*, uint32_t*) override {
    return static_cast<HResult>(0x80004005);
  }

  void* HeapAlloc(void* heap, uint32_t flags, size_t bytes) override {
    if (heap != kHeap || flags != win::kHeapZeroMemory) return nullptr;
    if (allocations_before_failure == 0) return nullptr;
    if (allocations_before_failure > 0) --allocations_before_failure;
    // malloc(0) may give null; a heap gives a block.
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) return nullptr;
    std::memset(p, 0, bytes ? bytes : 1);
    live_.insert(p);
    ++allocations_;
    return p;
  }
  Bool32 HeapFree(void* heap, uint32_t, void* memory) override {
    if (heap != kHeap || !live_.erase(memory)) {
      ++bad_frees;
      return 0;
    }
    std::free(memory);
    return 1;
  }
  void* GetProcessHeap() override { return kHeap; }

  uint32_t GetSystemFirmwareTable(uint32_t provider, uint32_t table_id, void* buffer,
                                  uint32_t size) override {
    ++firmware_reads;
    auto it = tables.find({provider, table_id});
    if (it == tables.end()) return Fail(0u);
    const std::vector<uint8_t>& table = it->second;
    // Too small a buffer (or none) gets the size needed, as the system answers.
    if (!buffer || size < table.size()) return static_cast<uint32_t>(table.size());
    if (!table.empty()) std::memcpy(buffer, table.data(), table.size());
    return static_cast<uint32_t>(table.size());
  }
  uint32_t EnumSystemFirmwareTables(uint32_t provider, void* buffer, uint32_t size) override {
    auto it = listings.find(provider);
    if (it == listings.end() || it->second.empty()) return Fail(0u);
    const uint32_t bytes = static_cast<uint32_t>(it->second.size() * sizeof(uint32_t));
    if (!buffer || size < bytes) return bytes;
    std::memcpy(buffer, it->second.data(), bytes);
    return bytes;
  }
  uint32_t GetWindowsDirectoryW(char16_t*, uint32_t) override { return Fail(0u); }

  ~FakeSystemApi() override {
    for (void* p : live_) std::free(p);
  }

  int bad_frees = 0;

 private:
  template <typename T>
  T Fail(T value) {
    lastError_ = failure_error;
    return value;
  }
  static inline int heapTag_ = 0;
  void* const kHeap = &heapTag_;
  uint32_t lastError_ = 0;
  std::set<void*> live_;
  size_t allocations_ = 0;
};

inline std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace qv::vmdetect::testing
