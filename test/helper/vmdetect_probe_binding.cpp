#include "test/helper/vmdetect_probe_binding.h"

#include <windows.h>

#include <string>
#include <vector>

#include "core/values_binding.h"
#include "vmdetect/object_namespace.h"
#include "vmdetect/object_namespace_win.h"
#include "vmdetect/system_api_win.h"

namespace qv::testhelper {
namespace {

// "RSMB" -> 0x52534D42: the name's bytes, big-endian.
uint32_t Provider(const Napi::Value& v) {
  std::string name = v.As<Napi::String>().Utf8Value();
  uint32_t value = 0;
  for (char c : name) value = value << 8 | static_cast<uint8_t>(c);
  return value;
}

// The bytes of one table by GetSystemFirmwareTable, or null.
Napi::Value FirmwareTable(const Napi::CallbackInfo& info) {
  const uint32_t provider = Provider(info[0]);
  const uint32_t id = info[1].As<Napi::Number>().Uint32Value();
  UINT size = ::GetSystemFirmwareTable(provider, id, nullptr, 0);
  if (size == 0) return info.Env().Null();
  std::vector<uint8_t> bytes(size);
  UINT read = ::GetSystemFirmwareTable(provider, id, bytes.data(), size);
  if (read == 0 || read > size) return info.Env().Null();
  return js::Bytes(info.Env(), bytes.data(), read);
}

// The table ids a provider lists, or null when the list cannot be read.
Napi::Value FirmwareTableIds(const Napi::CallbackInfo& info) {
  const uint32_t provider = Provider(info[0]);
  UINT size = ::EnumSystemFirmwareTables(provider, nullptr, 0);
  if (size == 0) return info.Env().Null();
  std::vector<DWORD> ids(size / 4);
  const UINT bytes = static_cast<UINT>(ids.size() * sizeof(DWORD));
  UINT listed = ::EnumSystemFirmwareTables(provider, ids.data(), bytes);
  if (listed == 0 || listed > bytes) return info.Env().Null();
  ids.resize(listed / 4);
  return js::List(info.Env(), ids, [](Napi::Env env, DWORD id) { return js::Number(env, id); });
}

Napi::Value PciKeyNames(const Napi::CallbackInfo& info) {
  std::vector<vmdetect::PciEntry> entries;
  vmdetect::EnumeratePciDevices(vmdetect::SystemRegistryKeyOpener(), vmdetect::SystemCalls(),
                                entries);
  return js::TextList(
      info.Env(), vmdetect::PciKeyNamesByVendor(entries, info[0].As<Napi::Number>().Uint32Value()));
}

}  // namespace

Napi::Object VmdetectProbe(Napi::Env env) {
  Napi::Object o = Napi::Object::New(env);
  (void)o.Set("firmwareTable", Napi::Function::New(env, FirmwareTable, "firmwareTable"));
  (void)o.Set("firmwareTableIds", Napi::Function::New(env, FirmwareTableIds, "firmwareTableIds"));
  (void)o.Set("pciKeyNames", Napi::Function::New(env, PciKeyNames, "pciKeyNames"));
  return o;
}

}  // namespace qv::testhelper
