// The owner of a zero-filled block from the process heap, the one kind of
// heap block the add-on hands to system calls. It allocates and frees
// through the one interface of heap calls (GetProcessHeap, HeapAlloc,
// HeapFree), which every system source that hands out blocks extends, so the
// logic that uses it runs with a fake on any platform; windows.h is not
// needed here (win/heap_win.h has the system's calls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qv::win {

constexpr uint32_t kHeapZeroMemory = 0x00000008;  // HEAP_ZERO_MEMORY

// The heap calls, typed as the system's: a heap is a HANDLE, HeapFree's
// result a BOOL.
class HeapApi {
 public:
  virtual ~HeapApi() = default;
  virtual void* GetProcessHeap() = 0;
  virtual void* HeapAlloc(void* heap, uint32_t flags, size_t bytes) = 0;
  virtual int32_t HeapFree(void* heap, uint32_t flags, void* memory) = 0;
};

class unique_heap_block {
 public:
  unique_heap_block() noexcept = default;
  // An empty block when the allocation fails.
  static unique_heap_block Zeroed(HeapApi& api, size_t bytes) noexcept {
    unique_heap_block block;
    void* heap = api.GetProcessHeap();
    if (!heap) return block;
    void* memory = api.HeapAlloc(heap, kHeapZeroMemory, bytes);
    if (!memory) return block;
    block.api_ = &api;
    block.heap_ = heap;
    block.memory_ = memory;
    block.size_ = bytes;
    return block;
  }
  unique_heap_block(const unique_heap_block&) = delete;
  unique_heap_block& operator=(const unique_heap_block&) = delete;
  unique_heap_block(unique_heap_block&& other) noexcept { Take(other); }
  unique_heap_block& operator=(unique_heap_block&& other) noexcept {
    if (this != &other) {
      reset();
      Take(other);
    }
    return *this;
  }
  ~unique_heap_block() { reset(); }

  explicit operator bool() const noexcept { return memory_ != nullptr; }
  uint8_t* data() const noexcept { return static_cast<uint8_t*>(memory_); }
  size_t size() const noexcept { return size_; }
  void reset() noexcept {
    if (memory_) api_->HeapFree(heap_, 0, memory_);
    api_ = nullptr;
    heap_ = nullptr;
    memory_ = nullptr;
    size_ = 0;
  }

 private:
  void Take(unique_heap_block& other) noexcept {
    api_ = std::exchange(other.api_, nullptr);
    heap_ = std::exchange(other.heap_, nullptr);
    memory_ = std::exchange(other.memory_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }

  HeapApi* api_ = nullptr;
  void* heap_ = nullptr;
  void* memory_ = nullptr;
  size_t size_ = 0;
};

}  // namespace qv::win
