// Reading string values from HKEY_LOCAL_MACHINE, in the process's own view of
// the registry (a 32-bit process on 64-bit Windows reads the 32-bit view of
// the redirected keys). Only REG_SZ and REG_MULTI_SZ are accepted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "win/status.h"

namespace qv::system {

constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegMultiSz = 7;
constexpr uint32_t kRrfRtRegSz = 0x2;
constexpr uint32_t kRrfRtRegMultiSz = 0x20;
constexpr uint32_t kRrfRtRegDword = 0x10;
constexpr uint32_t kRrfRtAny = 0xFFFF;
// Without it the system expands a REG_EXPAND_SZ value and reports it as
// REG_SZ, and the type check below could not refuse it.
constexpr uint32_t kRrfNoExpand = 0x10000000;

// RegGetValueW on HKEY_LOCAL_MACHINE, as the reader needs it.
class RegistryApi {
 public:
  virtual ~RegistryApi() = default;
  // type and data may be null; size is in and out, in bytes. Returns a Win32 error code.
  virtual uint32_t GetValue(const std::u16string& sub_key, const std::u16string& value_name,
                            uint32_t flags, uint32_t* type, void* data, uint32_t* size) = 0;
};

// The restriction of the second read for a value of this type, or none when
// the type is not a string type the reader accepts.
std::optional<uint32_t> StringRestriction(uint32_t type);

// The text's length in code units once the read reported this byte count:
// the final terminator is dropped (for REG_MULTI_SZ the terminators between
// and after the strings stay).
size_t TextUnitsForBytes(uint32_t bytes);

// 0 with out holding the value's text, or the Win32 error code (out then
// holds nothing meaningful).
uint32_t ReadRegistryString(RegistryApi& api, const std::u16string& sub_key,
                            const std::u16string& value_name, std::u16string& out);

// A REG_DWORD value, or none when it cannot be read as one.
std::optional<uint32_t> ReadRegistryDword(RegistryApi& api, const std::u16string& sub_key,
                                          const std::u16string& value_name);

}  // namespace qv::system
