#include "sysinfo/raw_data.h"

#include "system/registry.h"

namespace qv::sysinfo {
namespace {

const std::u16string kAppInitKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
const std::u16string kSecureBootKey = u"SYSTEM\\CurrentControlSet\\Control\\SecureBoot\\State";

}  // namespace

std::string SsidBytes(const uint8_t* ssid, uint32_t length) {
  constexpr uint32_t kMaxSsid = 32;
  return std::string(reinterpret_cast<const char*>(ssid), length < kMaxSsid ? length : kMaxSsid);
}

RegistryRawData CollectRegistry(system::RegistryApi& api) {
  RegistryRawData data;
  if (auto v = system::ReadRegistryDword(api, kAppInitKey, u"LoadAppInit_DLLs"))
    data.load_app_init = (*v == 1);
  if (auto v = system::ReadRegistryDword(api, kSecureBootKey, u"UEFISecureBootEnabled"))
    data.secure_boot = (*v == 1);
  std::u16string list;
  if (system::ReadRegistryString(api, kAppInitKey, u"AppInit_DLLs", list) == 0)
    data.app_init_list = std::move(list);
  return data;
}

}  // namespace qv::sysinfo
