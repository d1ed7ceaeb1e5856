#include "sysinfo/sysinfo_binding.h"

#include <memory>
#include <utility>

#include "core/values_binding.h"
#include "sysinfo/collectors_win.h"
#include "sysinfo/library_load_guard_win.h"
#include "sysinfo/loaded_module_list.h"
#include "sysinfo/raw_data_worker_binding.h"
#include "wmi/wmi_binding.h"

namespace qv::sysinfo {
namespace {

using wmi::WmiRow;

// Runs the collector and wraps its result, shared, in the converter.
template <typename Result, typename Collect, typename Convert>
ConvertFunction Collected(Collect collect, Convert convert) {
  auto data = std::make_shared<const Result>(collect());
  return [data, convert](Napi::Env env) { return convert(env, *data); };
}

// A missing column reads as a value that is not present, as indexing the row
// would give it, without changing the shared result.
Napi::Value ColumnToScript(Napi::Env env, const WmiRow& row, const char* column) {
  const auto it = row.find(column);
  return wmi::WmiValueToScript(env, it == row.end() ? wmi::WmiValue{} : it->second);
}

Napi::Value CpuToScript(Napi::Env env, const CpuRawData& d) {
  return core::Record(env)
      .Set("brandRawData", core::OptionalText(env, d.brand))
      .Set("descriptionRawData", ColumnToScript(env, d.processor, "Description"));
}

Napi::Value OsToScript(Napi::Env env, const OsRawData& d) {
  return core::Record(env).Set("distroRawData", ColumnToScript(env, d.os, "Caption"));
}

Napi::Value SystemToScript(Napi::Env env, const SystemRawData& d) {
  return core::Record(env)
      .Set("computerSytemProduct", wmi::WmiRowToScript(env, d.product))
      .Set("bios", wmi::WmiRowToScript(env, d.firmware));
}

Napi::Value RowsToScript(Napi::Env env, const RowsRawData& d) {
  return wmi::WmiRowsToScript(env, d.rows);
}

Napi::Value BatteryToScript(Napi::Env env, const BatteryRawData& d) {
  return wmi::WmiRowToScript(env, d.battery);
}

Napi::Value DisplayToScript(Napi::Env env, const DisplayDevice& d) {
  return core::Record(env)
      .Set("primaryDevice", core::Flag(env, d.primary))
      .Set("displayDeviceActive", core::Flag(env, d.active))
      .Set("deviceID", core::OptionalText(env, d.device_id))
      .Set("dmPelsHeight", core::Number(env, d.pels_height))
      .Set("dmPelsWidth", core::Number(env, d.pels_width))
      .Set("scaleFactor", core::Number(env, d.scale_factor));
}

Napi::Value GraphicsToScript(Napi::Env env, const GraphicsRawData& d) {
  return core::Record(env)
      .Set("monitorConnection", wmi::WmiRowsToScript(env, d.monitor_connection))
      .Set("monitorBasicDisplay", wmi::WmiRowsToScript(env, d.monitor_basic_display))
      .Set("displayRawData", core::List(env, d.displays, DisplayToScript));
}

Napi::Value WifiConnectionToScript(Napi::Env env, const WifiConnection& c) {
  return core::Record(env)
      .Set("id", core::OptionalText(env, c.id))
      .Set("ssid", core::OptionalText(env, c.ssid))
      .Set("security", core::Number(env, c.security))
      .Set("bssid", core::Bytes(env, c.bssid.data(), c.bssid.size()));
}

Napi::Value WifiToScript(Napi::Env env, const WifiRawData& d) {
  return core::Record(env)
      .Set("wifiConnections", core::List(env, d.connections, WifiConnectionToScript))
      .Set("networkAdapters", wmi::WmiRowsToScript(env, d.adapters));
}

Napi::Value RegistryToScript(Napi::Env env, const RegistryRawData& d) {
  auto flag = [](Napi::Env e, bool v) { return core::Flag(e, v); };
  auto text = [](Napi::Env e, const std::u16string& v) {
    return core::Text(e, std::u16string_view(v));
  };
  return core::Record(env)
      .Set("loadAppInitDLLs", core::Optional(env, d.load_app_init, flag))
      .Set("secureBoot", core::Optional(env, d.secure_boot, flag))
      .Set("appInitDLLs", core::Optional(env, d.app_init_list, text));
}

// The whole list, read under its lock so that it cannot change meanwhile.
Napi::Value LoadedModulesToScript(Napi::Env env) {
  Napi::Value result;
  LoadedModuleList::Instance().WithPaths([&](const LoadedModuleList::Paths& paths) {
    Napi::Array array = Napi::Array::New(env, paths.size());
    uint32_t index = 0;
    for (const std::u16string& path : paths) {
      Napi::Value entry = core::Record(env).Set("path", core::Text(env, std::u16string_view(path)));
      if (!core::DefineElement(array, index++, entry)) break;
    }
    result = array;
  });
  return result;
}

ConvertFunction CollectCpuRequest() { return Collected<CpuRawData>(CollectCpu, CpuToScript); }
ConvertFunction CollectOsRequest() { return Collected<OsRawData>(CollectOs, OsToScript); }
ConvertFunction CollectSystemRequest() {
  return Collected<SystemRawData>(CollectSystem, SystemToScript);
}
ConvertFunction CollectProcessesRequest() {
  return Collected<RowsRawData>(CollectProcesses, RowsToScript);
}
ConvertFunction CollectGraphicsRequest() {
  return Collected<GraphicsRawData>(CollectGraphics, GraphicsToScript);
}
ConvertFunction CollectFsSizeRequest() {
  return Collected<RowsRawData>(CollectFsSize, RowsToScript);
}
ConvertFunction CollectBatteryRequest() {
  return Collected<BatteryRawData>(CollectBattery, BatteryToScript);
}
ConvertFunction CollectWifiRequest() { return Collected<WifiRawData>(CollectWifi, WifiToScript); }
ConvertFunction CollectRegistryRequest() {
  return Collected<RegistryRawData>([] { return CollectRegistry(); }, RegistryToScript);
}
ConvertFunction CollectLoadedModulesRequest() {
  CollectLoadedModules();
  return LoadedModulesToScript;
}

// One request function per collect function; arguments and receiver are ignored.
template <ConvertFunction (*Collect)()>
Napi::Value Request(const Napi::CallbackInfo& info) {
  return StartRawDataRequest(info.Env(), Collect);
}

struct RequestEntry {
  const char* name;
  Napi::Value (*handler)(const Napi::CallbackInfo&);
};

// The rows of raw_data_requests.inc, in the object's key order.
constexpr RequestEntry kRequests[] = {
#define QV_RAW_DATA_REQUEST(name, collect) {#name, Request<collect>},
#include "sysinfo/raw_data_requests.inc"
#undef QV_RAW_DATA_REQUEST
};

}  // namespace

Napi::Value GetSystemInfo(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  core::Record object(env);
  // Each function is made as the exports are: no name of its own.
  for (const RequestEntry& entry : kRequests)
    object.Set(entry.name, Napi::Function::New(env, entry.handler, nullptr));
  return object;
}

Napi::Value HookWindowsApiFunctions(const Napi::CallbackInfo& info) {
  return core::Flag(info.Env(), StartLibraryLoadGuard());
}

Napi::Value CheckHookIntegrity(const Napi::CallbackInfo& info) {
  return core::Flag(info.Env(), LibraryLoadGuardActive());
}

}  // namespace qv::sysinfo
