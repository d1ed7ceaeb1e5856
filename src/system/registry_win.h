// The registry reader on the real registry (RegGetValueW, HKEY_LOCAL_MACHINE,
// the process's own view). Windows-free header: any subsystem may include it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "system/registry.h"

namespace qv::system {

// The stateless instance that calls RegGetValueW.
RegistryApi& SystemRegistry();

// A REG_SZ or REG_MULTI_SZ value under HKEY_LOCAL_MACHINE: 0 with out holding
// its text, else the Win32 error code (ERROR_INVALID_DATA for another type).
inline uint32_t ReadRegistryString(const std::u16string& sub_key, const std::u16string& value_name,
                                   std::u16string& out) {
  return ReadRegistryString(SystemRegistry(), sub_key, value_name, out);
}

}  // namespace qv::system
