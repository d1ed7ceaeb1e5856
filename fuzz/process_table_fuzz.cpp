// The process table as the system fills it: any block, any next-entry
// offsets, names and lengths, read in each width's layout as if the system
// had placed the block at kBase (the corpus's tables address their names
// from there). Every record
// reaching outside the block must be refused, never read; and the same bytes
// served by a query that refuses blocks too small go through the read loop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "system/process_table.h"

namespace {

constexpr uint32_t kBase = 0x00010000;

class FuzzTable final : public qv::system::ProcessTableSource {
 public:
  FuzzTable(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int32_t QueryProcessTable(void* buffer, uint32_t length, uint32_t* return_length) override {
    *return_length = static_cast<uint32_t>(size_);
    if (size_ > length) return qv::win::kStatusInfoLengthMismatch;
    if (size_) std::memcpy(buffer, data_, size_);
    return 0;
  }
  void* GetProcessHeap() override { return this; }
  void* HeapAlloc(void*, uint32_t, size_t bytes) override { return std::calloc(bytes, 1); }
  int32_t HeapFree(void*, uint32_t, void* memory) override {
    std::free(memory);
    return 1;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

void Check(const qv::system::ProcessEntry& entry) {
  if (qv::system::ExeFileName(entry).size() >= qv::system::ProcessEntry::kExeFileCapacity)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A block of exactly the filled size, so that ASan sees any read past it.
  std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(block.get(), data, size);
  using qv::core::PointerWidth;
  const size_t narrow =
      qv::system::VisitProcessRecords<PointerWidth::k32>(block.get(), size, kBase, Check);
  if (narrow > size / sizeof(qv::system::SystemProcessRecord<PointerWidth::k32>)) std::abort();
  const size_t wide =
      qv::system::VisitProcessRecords<PointerWidth::k64>(block.get(), size, kBase, Check);
  if (wide > size / sizeof(qv::system::SystemProcessRecord<PointerWidth::k64>)) std::abort();
  FuzzTable table(block.get(), size);
  qv::system::ProcessTableSizeHint hint;
  (void)qv::system::VisitProcessTable(table, hint, Check);
  return 0;
}
