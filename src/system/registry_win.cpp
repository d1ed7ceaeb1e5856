#include "system/registry_win.h"

#include <windows.h>

#include "win/wide.h"

namespace qv::system {
namespace {

class Win32Registry final : public RegistryApi {
 public:
  uint32_t GetValue(const std::u16string& sub_key, const std::u16string& value_name, uint32_t flags,
                    uint32_t* type, void* data, uint32_t* size) override {
    DWORD type_out = 0;
    DWORD size_io = size ? *size : 0;
    const LSTATUS status =
        ::RegGetValueW(HKEY_LOCAL_MACHINE, win::Wide(sub_key), win::Wide(value_name), flags,
                       type ? &type_out : nullptr, data, size ? &size_io : nullptr);
    if (type) *type = type_out;
    if (size) *size = size_io;
    return static_cast<uint32_t>(status);
  }
};

}  // namespace

RegistryApi& SystemRegistry() {
  static Win32Registry registry;
  return registry;
}

}  // namespace qv::system
