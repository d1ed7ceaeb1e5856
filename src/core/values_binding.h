// The rules by which native results become script values. Every result and
// event payload is built with these; each call creates fresh values.
// Node-API failures raise a pending script exception (node-addon-api without
// native exceptions, its results checked as its error-handling guide does):
// the building stops there and the value it was building is empty, and so is
// every value built from an empty one.
// Properties and elements are defined on the new object, as JSON.parse makes
// them (writable, enumerable, configurable), never assigned: an assignment
// would run a setter that script defined on Object.prototype or
// Array.prototype for that key, and a throwing one would fail the result.
#pragma once

#include <napi.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qv::core {

// Defines `key` as an own data property of `object`; false with a pending
// exception when Node-API refuses or the value is empty (its own failure).
bool DefineOwn(Napi::Object object, const char* key, Napi::Value value);
// Defines element `index` of `array` the same way.
bool DefineElement(Napi::Array array, uint32_t index, Napi::Value value);

// An error whose own `code` property names its kind, thrown as a script exception.
void ThrowCoded(Napi::Error error, const char* code);

// Text rule: UTF-8 with its exact byte length; wide text is encoded first.
Napi::Value Text(Napi::Env env, std::string_view utf8);
Napi::Value Text(Napi::Env env, std::u16string_view utf16);

// Number rule: integers up to 32 bits are exact, 64-bit values are rounded
// to the nearest double.
template <typename T,
          typename = std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>>
Napi::Value Number(Napi::Env env, T value) {
  return Napi::Number::New(env, static_cast<double>(value));
}

// Flag rule.
Napi::Value Flag(Napi::Env env, bool value);

// Absent rule: null when absent, else the value by its own rule.
template <typename T, typename Rule>
Napi::Value Optional(Napi::Env env, const std::optional<T>& value, Rule rule) {
  return value ? Napi::Value(rule(env, *value)) : env.Null();
}
Napi::Value OptionalText(Napi::Env env, const std::optional<std::string>& value);

// Zero-as-absent rule: 0 becomes null, anything else a number.
Napi::Value ZeroAsAbsent(Napi::Env env, uint64_t value);

// Byte-block rule: a Buffer holding a copy of the bytes.
Napi::Value Bytes(Napi::Env env, const uint8_t* data, size_t length);

// List rule for texts, and for records with a converter per element.
Napi::Value TextList(Napi::Env env, const std::vector<std::string>& texts);
template <typename T, typename Rule>
Napi::Value List(Napi::Env env, const std::vector<T>& items, Rule rule) {
  Napi::Array array = Napi::Array::New(env, items.size());
  if (array.IsEmpty()) return Napi::Value();
  for (size_t i = 0; i < items.size(); ++i) {
    if (!DefineElement(array, static_cast<uint32_t>(i), rule(env, items[i]))) return Napi::Value();
  }
  return array;
}

// Set rule: ascending unsigned byte-wise order (std::string's own order).
Napi::Value TextSet(Napi::Env env, const std::set<std::string>& texts);

// Record rule: properties in the order they are set.
class Record {
 public:
  explicit Record(Napi::Env env) : env_(env), object_(Napi::Object::New(env)) {}
  // After a failure the record is empty and takes nothing more.
  Record& Set(const char* key, Napi::Value value) {
    if (!object_.IsEmpty() && !DefineOwn(object_, key, value)) object_ = Napi::Object();
    return *this;
  }
  Napi::Env env() const { return env_; }
  Napi::Object object() const { return object_; }
  operator Napi::Value() const { return object_; }

 private:
  Napi::Env env_;
  Napi::Object object_;
};

}  // namespace qv::core
