// The handle table as the system fills it: any block, any declared count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vmdetect/sandboxie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto entries = qv::vmdetect::ParseHandleTable(data, size);
  if (size >= 4 && entries.size() > (size - 4) / 16) std::abort();
  if (size < 4 && !entries.empty()) std::abort();
  return 0;
}
