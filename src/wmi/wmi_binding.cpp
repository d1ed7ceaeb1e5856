#include "wmi/wmi_binding.h"

#include "core/values_binding.h"

namespace qv::js {
namespace {

template <size_t Index>
Napi::Value NumberAt(Napi::Env env, const wmi::WmiData& data) {
  const auto* held = std::get_if<Index>(&data);
  return held ? Number(env, *held) : env.Null();
}

}  // namespace

Napi::Value WmiValueToScript(Napi::Env env, const wmi::WmiValue& value) {
  if (!value.value) return env.Null();
  const wmi::WmiData& data = *value.value;
  switch (value.tag) {
    case wmi::kVtI2:
      return NumberAt<wmi::kShort>(env, data);
    case wmi::kVtI4:
      return NumberAt<wmi::kLong>(env, data);
    case wmi::kVtR4:
      return NumberAt<wmi::kSingle>(env, data);
    case wmi::kVtR8:
      return NumberAt<wmi::kDouble>(env, data);
    case wmi::kVtUi1:
      return NumberAt<wmi::kByte>(env, data);
    case wmi::kVtUint:
      return NumberAt<wmi::kUnsigned>(env, data);
    case wmi::kVtBstr: {
      const auto* text = std::get_if<wmi::kText>(&data);
      return text ? Text(env, *text) : env.Null();
    }
    default:
      return env.Null();
  }
}

Napi::Value WmiRowToScript(Napi::Env env, const wmi::WmiRow& row) {
  Record record(env);
  for (const auto& [name, value] : row) record.Set(name.c_str(), WmiValueToScript(env, value));
  return record;
}

Napi::Value WmiRowsToScript(Napi::Env env, const std::vector<wmi::WmiRow>& rows) {
  return List(env, rows,
              [](Napi::Env e, const wmi::WmiRow& row) { return WmiRowToScript(e, row); });
}

}  // namespace qv::js
