// The package load's floor: a trivial Node-API add-on, built with the same
// toolchain and options as the add-on, that registers one function and does
// nothing else at load. Its require in a fresh host is the least any
// Node-API add-on's load costs there (bench/load.js).
#include <node_api.h>

namespace {

napi_value Nothing(napi_env env, napi_callback_info) {
  napi_value undefined = nullptr;
  (void)napi_get_undefined(env, &undefined);
  return undefined;
}

napi_value Init(napi_env env, napi_value exports) {
  napi_value fn = nullptr;
  if (napi_create_function(env, "nothing", NAPI_AUTO_LENGTH, Nothing, nullptr, &fn) == napi_ok)
    (void)napi_set_named_property(env, exports, "nothing", fn);
  return exports;
}

}  // namespace

NAPI_MODULE(NODE_GYP_MODULE_NAME, Init)
