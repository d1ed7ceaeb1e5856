#include "wmi/wmi_binding.h"

#include "core/values_binding.h"

namespace qv::wmi {
namespace {

template <size_t Index>
Napi::Value NumberAt(Napi::Env env, const WmiData& data) {
  const auto* held = std::get_if<Index>(&data);
  return held ? core::Number(env, *held) : env.Null();
}

}  // namespace

Napi::Value WmiValueToScript(Napi::Env env, const WmiValue& value) {
  if (!value.value) return env.Null();
  const WmiData& data = *value.value;
  switch (value.tag) {
    case kVtI2:
      return NumberAt<kShort>(env, data);
    case kVtI4:
      return NumberAt<kLong>(env, data);
    case kVtR4:
      return NumberAt<kSingle>(env, data);
    case kVtR8:
      return NumberAt<kDouble>(env, data);
    case kVtUi1:
      return NumberAt<kByte>(env, data);
    case kVtUint:
      return NumberAt<kUnsigned>(env, data);
    case kVtBstr: {
      const auto* text = std::get_if<kText>(&data);
      return text ? core::Text(env, *text) : env.Null();
    }
    default:
      return env.Null();
  }
}

Napi::Value WmiRowToScript(Napi::Env env, const WmiRow& row) {
  core::Record record(env);
  for (const auto& [name, value] : row) record.Set(name.c_str(), WmiValueToScript(env, value));
  return record;
}

Napi::Value WmiRowsToScript(Napi::Env env, const std::vector<WmiRow>& rows) {
  return core::List(env, rows,
                    [](Napi::Env e, const WmiRow& row) { return WmiRowToScript(e, row); });
}

}  // namespace qv::wmi
