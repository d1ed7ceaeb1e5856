// The handle table as the system fills it, in each width's layout: any
// block, any declared count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vmdetect/sandboxie.h"

namespace {

template <qv::core::PointerWidth W>
void Check(const uint8_t* data, size_t size) {
  using Layout = qv::vmdetect::HandleTableLayout<W>;
  const auto entries = qv::vmdetect::ParseHandleTable<W>(data, size);
  if (size >= Layout::kHeaderSize &&
      entries.size() > (size - Layout::kHeaderSize) / Layout::kEntrySize)
    std::abort();
  if (size < Layout::kHeaderSize && !entries.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check<qv::core::PointerWidth::k32>(data, size);
  Check<qv::core::PointerWidth::k64>(data, size);
  return 0;
}
