#include "core/values_binding.h"

#include <string>

#include "core/text.h"

namespace qv::core {

bool DefineOwn(Napi::Object object, const char* key, Napi::Value value) {
  if (value.IsEmpty()) return false;
  return object.DefineProperty(Napi::PropertyDescriptor::Value(key, value, napi_default_jsproperty))
      .IsJust();
}

bool DefineElement(Napi::Array array, uint32_t index, Napi::Value value) {
  // A key that reads as an array index names the element itself.
  return DefineOwn(array, std::to_string(index).c_str(), value);
}

void ThrowCoded(Napi::Error error, const char* code) {
  if (!DefineOwn(error.Value(), "code", Napi::String::New(error.Env(), code))) return;
  error.ThrowAsJavaScriptException();
}

Napi::Value Text(Napi::Env env, std::string_view utf8) {
  return Napi::String::New(env, utf8.data(), utf8.size());
}

Napi::Value Text(Napi::Env env, std::u16string_view utf16) {
  return Text(env, core::Utf16ToUtf8(utf16));
}

Napi::Value Flag(Napi::Env env, bool value) { return Napi::Boolean::New(env, value); }

Napi::Value OptionalText(Napi::Env env, const std::optional<std::string>& value) {
  return value ? Text(env, *value) : env.Null();
}

Napi::Value ZeroAsAbsent(Napi::Env env, uint64_t value) {
  return value == 0 ? env.Null() : Number(env, value);
}

Napi::Value Bytes(Napi::Env env, const uint8_t* data, size_t length) {
  return Napi::Buffer<uint8_t>::Copy(env, data, length);
}

Napi::Value TextList(Napi::Env env, const std::vector<std::string>& texts) {
  return List(env, texts, [](Napi::Env e, const std::string& t) { return Text(e, t); });
}

Napi::Value TextSet(Napi::Env env, const std::set<std::string>& texts) {
  Napi::Array array = Napi::Array::New(env, texts.size());
  if (array.IsEmpty()) return Napi::Value();
  uint32_t i = 0;
  for (const std::string& text : texts) {
    if (!DefineElement(array, i++, Text(env, text))) return Napi::Value();
  }
  return array;
}

}  // namespace qv::core
