// The system's heap calls, for the system sources that extend HeapApi.
#pragma once

#include <windows.h>

#include "win/heap_block.h"

namespace qv::win {

template <typename Source>
class WithSystemHeap : public Source {
 public:
  void* GetProcessHeap() override { return ::GetProcessHeap(); }
  void* HeapAlloc(void* heap, uint32_t flags, size_t bytes) override {
    return ::HeapAlloc(heap, flags, bytes);
  }
  int32_t HeapFree(void* heap, uint32_t flags, void* memory) override {
    return ::HeapFree(heap, flags, memory);
  }
};

}  // namespace qv::win
