// Exposes the add-on's value rules to the tests: each function converts a
// native value built here from its arguments with the same converters the
// exports use.
#include "test/helper/values_probe_binding.h"
#include "test/helper/functions.h"

#include <set>
#include <string>
#include <vector>

#include "core/values_binding.h"

namespace qv::testhelper {
namespace {

// The argument's UTF-16 code units (a JS string is UTF-16, lone surrogates included).
std::u16string CodeUnits(const Napi::Value& v) { return v.As<Napi::String>().Utf16Value(); }

std::vector<std::string> Texts(const Napi::Value& v) {
  std::vector<std::string> out;
  Napi::Array a = v.As<Napi::Array>();
  for (uint32_t i = 0; i < a.Length(); ++i)
    out.push_back(a.Get(i).Unwrap().As<Napi::String>().Utf8Value());
  return out;
}

Napi::Value WideText(const Napi::CallbackInfo& info) {
  return core::Text(info.Env(), CodeUnits(info[0]));
}

Napi::Value Unsigned32(const Napi::CallbackInfo& info) {
  return core::Number(info.Env(), info[0].As<Napi::Number>().Uint32Value());
}

Napi::Value Unsigned64(const Napi::CallbackInfo& info) {
  bool lossless = false;
  return core::Number(info.Env(), info[0].As<Napi::BigInt>().Uint64Value(&lossless));
}

Napi::Value ZeroAsAbsent(const Napi::CallbackInfo& info) {
  bool lossless = false;
  return core::ZeroAsAbsent(info.Env(), info[0].As<Napi::BigInt>().Uint64Value(&lossless));
}

Napi::Value Bytes(const Napi::CallbackInfo& info) {
  std::vector<uint8_t> bytes;
  for (const std::string& t : Texts(info[0])) bytes.push_back(static_cast<uint8_t>(std::stoi(t)));
  return core::Bytes(info.Env(), bytes.data(), bytes.size());
}

Napi::Value TextList(const Napi::CallbackInfo& info) {
  return core::TextList(info.Env(), Texts(info[0]));
}

Napi::Value TextSet(const Napi::CallbackInfo& info) {
  std::vector<std::string> texts = Texts(info[0]);
  return core::TextSet(info.Env(), std::set<std::string>(texts.begin(), texts.end()));
}

// A record of a present and an absent optional text, in that order.
Napi::Value Record(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::optional<std::string> present = info[0].As<Napi::String>().Utf8Value();
  std::optional<std::string> absent;
  return core::Record(env)
      .Set("present", core::OptionalText(env, present))
      .Set("absent", core::OptionalText(env, absent));
}

}  // namespace

Napi::Object ValuesProbe(Napi::Env env) {
  return Functions(env)
      .Add("wideText", WideText)
      .Add("unsigned32", Unsigned32)
      .Add("unsigned64", Unsigned64)
      .Add("zeroAsAbsent", ZeroAsAbsent)
      .Add("bytes", Bytes)
      .Add("textList", TextList)
      .Add("textSet", TextSet)
      .Add("record", Record);
}

}  // namespace qv::testhelper
