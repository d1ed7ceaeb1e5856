#include "test/helper/sysinfo_probe_binding.h"
#include "test/helper/functions.h"

#include <windows.h>
#include <objbase.h>

#include <string>
#include <thread>

#include "core/text.h"
#include "sysinfo/collectors_win.h"
#include "wmi/wmi_binding.h"

namespace qv::testhelper {
namespace {

// loadLibrary(name) -> the module's full path, or null. The module stays
// loaded until freeLibrary(name).
Napi::Value LoadLibraryProbe(const Napi::CallbackInfo& info) {
  const std::u16string name = info[0].As<Napi::String>().Utf16Value();
  HMODULE module = ::LoadLibraryW(reinterpret_cast<const wchar_t*>(name.c_str()));
  if (!module) return info.Env().Null();
  wchar_t path[1024];
  const DWORD length = ::GetModuleFileNameW(module, path, 1024);
  return Napi::String::New(info.Env(), reinterpret_cast<const char16_t*>(path), length);
}

// freeLibrary(name) -> true when the module was loaded and has been released once.
Napi::Value FreeLibraryProbe(const Napi::CallbackInfo& info) {
  const std::u16string name = info[0].As<Napi::String>().Utf16Value();
  HMODULE module = ::GetModuleHandleW(reinterpret_cast<const wchar_t*>(name.c_str()));
  return Napi::Boolean::New(info.Env(), module != nullptr && ::FreeLibrary(module) != FALSE);
}

// isLoaded(name) -> whether the module is mapped in this process now.
Napi::Value IsLoaded(const Napi::CallbackInfo& info) {
  const std::u16string name = info[0].As<Napi::String>().Utf16Value();
  return Napi::Boolean::New(
      info.Env(), ::GetModuleHandleW(reinterpret_cast<const wchar_t*>(name.c_str())) != nullptr);
}

wmi::WmiValue Value(uint16_t tag, wmi::WmiData data) { return {tag, std::move(data)}; }

// A row of every kind of value, converted by the WMI row rule.
Napi::Value SyntheticRow(const Napi::CallbackInfo& info) {
  wmi::WmiRow row;
  row.emplace("short", Value(wmi::kVtI2, wmi::WmiData(std::in_place_index<wmi::kShort>, -1)));
  row.emplace("long", Value(wmi::kVtI4, wmi::WmiData(std::in_place_index<wmi::kLong>, INT32_MIN)));
  row.emplace("single", Value(wmi::kVtR4, wmi::WmiData(std::in_place_index<wmi::kSingle>, 1.5f)));
  row.emplace("double", Value(wmi::kVtR8, wmi::WmiData(std::in_place_index<wmi::kDouble>, 0.1)));
  row.emplace("Text",
              Value(wmi::kVtBstr, wmi::WmiData(std::in_place_index<wmi::kText>, "Caf\xc3\xa9")));
  row.emplace("EmptyText", Value(wmi::kVtBstr, wmi::WmiData(std::in_place_index<wmi::kText>, "")));
  row.emplace("byte",
              Value(wmi::kVtUi1, wmi::WmiData(std::in_place_index<wmi::kByte>, uint8_t{255})));
  row.emplace("unsigned",
              Value(wmi::kVtUint, wmi::WmiData(std::in_place_index<wmi::kUnsigned>, 4000000000u)));
  row.emplace("empty", wmi::WmiValue{});
  row.emplace("null", wmi::WmiValue{wmi::kVtNull, std::nullopt});
  row.emplace("textWithoutValue", wmi::WmiValue{wmi::kVtBstr, std::nullopt});
  row.emplace("Unaccepted", wmi::WmiValue{11, std::nullopt});
  std::vector<wmi::WmiRow> rows{row, row};
  return wmi::WmiRowsToScript(info.Env(), rows);
}

// Runs the operating-system collector on a new thread that has already
// entered the multithreaded apartment; returns how many columns its row has.
Napi::Value CollectOsInMultithreadedApartment(const Napi::CallbackInfo& info) {
  size_t columns = 0;
  HRESULT entered = E_FAIL;
  std::thread thread([&] {
    entered = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    columns = sysinfo::CollectOs().os.size();
    if (SUCCEEDED(entered)) ::CoUninitialize();
  });
  thread.join();
  Napi::Object out = Napi::Object::New(info.Env());
  (void)out.Set("entered", Napi::Number::New(info.Env(), static_cast<uint32_t>(entered)));
  (void)out.Set("columns", Napi::Number::New(info.Env(), static_cast<double>(columns)));
  return out;
}

}  // namespace

Napi::Object SysinfoProbe(Napi::Env env) {
  return Functions(env)
      .Add("loadLibrary", LoadLibraryProbe)
      .Add("freeLibrary", FreeLibraryProbe)
      .Add("isLoaded", IsLoaded)
      .Add("syntheticRows", SyntheticRow)
      .Add("collectOsInMultithreadedApartment", CollectOsInMultithreadedApartment);
}

}  // namespace qv::testhelper
