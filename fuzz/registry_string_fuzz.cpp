// The registry string shaping over any answers the two reads could give: a
// type and size for the first, then for the second a value of some length
// (it may have changed in between). The fake writes no more than the
// capacity the reader passes, so ASan catches a capacity larger than the
// buffer; the text never holds more than was written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "system/registry.h"

namespace {

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

class FuzzRegistry final : public qv::system::RegistryApi {
 public:
  FuzzRegistry(const uint8_t* data, size_t size) {
    if (size >= 10) {
      first_status_ = data[0] % 4 == 0 ? 0 : 2;
      type_ = data[1] % 9;
      first_size_ = Le32(data + 2) % 4096;
      second_status_ = data[6] % 4 == 0 ? 2 : 0;
      value_.assign(reinterpret_cast<const char*>(data + 10), size - 10);
    }
  }
  uint32_t GetValue(const std::u16string&, const std::u16string&, uint32_t flags, uint32_t* type,
                    void* data, uint32_t* size) override {
    if (++calls_ == 1) {
      if (type) *type = type_;
      *size = first_size_;
      return first_status_;
    }
    if (second_status_ != 0) return second_status_;
    if (flags != qv::system::kRrfRtRegSz && flags != qv::system::kRrfRtRegMultiSz) return 1630;
    const uint32_t actual = static_cast<uint32_t>(value_.size());
    if (!data || actual > *size) {
      *size = actual;
      return 234;  // ERROR_MORE_DATA
    }
    std::memcpy(data, value_.data(), actual);
    *size = actual;
    written_ = actual;
    return 0;
  }
  uint32_t written_ = 0;

 private:
  int calls_ = 0;
  uint32_t first_status_ = 2, second_status_ = 0, type_ = 0, first_size_ = 0;
  std::string value_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRegistry api(data, size);
  std::u16string out;
  const uint32_t status = qv::system::ReadRegistryString(api, u"SOFTWARE\\Fuzz", u"Value", out);
  if (status == 0 && out.size() * 2 > api.written_ + 1) __builtin_trap();
  (void)qv::system::TextUnitsForBytes(size > 4 ? Le32(data) : 0);
  return 0;
}
