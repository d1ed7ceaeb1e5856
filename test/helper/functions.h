// The object of named functions (and a few values) that each probe hands to
// the helper's exports.
#pragma once

#include <napi.h>

namespace qv::testhelper {

class Functions {
 public:
  explicit Functions(Napi::Env env) : object_(Napi::Object::New(env)) {}
  // Adds the function under its name; after a refused one the object is empty.
  template <typename Callable>
  Functions& Add(const char* name, Callable callable) {
    if (!object_.IsEmpty() &&
        object_.Set(name, Napi::Function::New(object_.Env(), callable, name)).IsNothing()) {
      object_ = Napi::Object();
    }
    return *this;
  }
  // Adds a value under its name, the same way.
  Functions& Set(const char* name, Napi::Value value) {
    if (!object_.IsEmpty() && object_.Set(name, value).IsNothing()) object_ = Napi::Object();
    return *this;
  }
  operator Napi::Object() const { return object_; }

 private:
  Napi::Object object_;
};

}  // namespace qv::testhelper
