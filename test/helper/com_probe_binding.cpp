// The process's COM security, which the add-on's init sets, seen from outside
// the add-on: as the system's answer to setting it once more.
#include "test/helper/com_probe_binding.h"
#include "test/helper/functions.h"

#include <windows.h>
#include <objbase.h>

#include <cstdint>

namespace qv::testhelper {
namespace {

// setSecurity() -> the status of the process's COM security set here as the
// add-on's init sets it: Windows refuses it (RPC_E_TOO_LATE) once it was set
// in the process, so it tells whether it was. COM is entered on this thread
// for the call, as the system asks.
Napi::Value SetSecurity(const Napi::CallbackInfo& info) {
  const HRESULT entered = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const HRESULT hr =
      ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                             RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE, nullptr);
  if (SUCCEEDED(entered)) ::CoUninitialize();
  return Napi::Number::New(info.Env(), static_cast<double>(static_cast<uint32_t>(hr)));
}

}  // namespace

Napi::Object ComProbe(Napi::Env env) { return Functions(env).Add("setSecurity", SetSecurity); }

}  // namespace qv::testhelper
