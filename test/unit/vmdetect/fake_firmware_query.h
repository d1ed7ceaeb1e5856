// Class-76 firmware reads served from in-memory tables, the way the kernel
// answers them: the table after the request record, whose length it sets.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "vmdetect/firmware.h"

namespace qv::vmdetect::testing {

// Serves class-76 firmware reads from in-memory tables.
class TableQuery : public FirmwareQuery {
 public:
  std::map<std::pair<uint32_t, uint32_t>, std::string> tables;
  int queries = 0;  // tables asked for (a retry at the needed size is the same table)
  win::NtStatus QueryFirmwareInformation(void* buffer, uint32_t length,
                                         uint32_t* return_length) override {
    auto* b = static_cast<uint8_t*>(buffer);
    auto it = tables.find({LoadLe32(b), LoadLe32(b + 8)});
    if (it == tables.end()) {
      *return_length = 16;
      return win::kStatusNotImplemented;
    }
    const uint32_t needed = static_cast<uint32_t>(16 + it->second.size());
    *return_length = needed;
    if (length < needed) return win::kStatusBufferTooSmall;
    ++queries;
    std::memcpy(b + 16, it->second.data(), it->second.size());
    StoreLe32(b + 12, static_cast<uint32_t>(it->second.size()));
    return win::kStatusSuccess;
  }
};

}  // namespace qv::vmdetect::testing
