// Typed WMI property values and result rows, shared by the WMI client, the
// system-information collectors and the detection probes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace qv::wmi {

// Variant type codes the conversion accepts (the OLE Automation VARTYPE values).
enum : uint16_t {
  kVtEmpty = 0,
  kVtNull = 1,
  kVtI2 = 2,
  kVtI4 = 3,
  kVtR4 = 4,
  kVtR8 = 5,
  kVtBstr = 8,
  kVtUi1 = 17,
  kVtUint = 23,
};

// The alternatives a value can hold; the index that belongs to each tag is
// fixed, so a consumer that has read the tag may read that alternative.
enum WmiAlternative : size_t {
  kText = 0,      // VT_BSTR
  kUnsigned = 1,  // VT_UINT
  kByte = 2,      // VT_UI1
  kShort = 3,     // VT_I2, sign-extended
  kLong = 4,      // VT_I4
  kSingle = 5,    // VT_R4
  kDouble = 6,    // VT_R8
};

using WmiData = std::variant<std::string, uint32_t, uint8_t, int32_t, int32_t, float, double>;

struct WmiValue {
  uint16_t tag = kVtEmpty;
  std::optional<WmiData> value;
};

// Column name to value, in plain byte-wise name order (std::string's order
// compares bytes as unsigned char). operator[] inserts a default value for a
// missing column, which consumers read as "not present".
using WmiRow = std::map<std::string, WmiValue>;

enum class WmiNamespace : int {
  RootWmi = 0,
  RootCimv2 = 1,
};

// The fields of one VARIANT that the conversion may read, without Windows
// types: the caller fills the member that matches vt.
struct VariantFields {
  uint16_t vt = kVtEmpty;
  int16_t i2 = 0;
  int32_t i4 = 0;
  float r4 = 0;
  double r8 = 0;
  uint8_t ui1 = 0;
  uint32_t uint_value = 0;
  const char16_t* bstr = nullptr;  // may be null
};

// The whole 16-bit type decides, flag bits included: arrays, references and
// every other kind give tag 0 and no value. Never fails.
WmiValue ToWmiValue(const VariantFields& variant);

// A property name, up to its first NUL, as UTF-8.
std::string ToColumnName(const char16_t* name);

}  // namespace qv::wmi
