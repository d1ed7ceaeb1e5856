#include "wmi/one_copy_binding.h"

#include "core/values_binding.h"
#include "wmi/one_copy.h"
#include "wmi/one_copy_win.h"

namespace qv::wmi {

bool RefuseSecondCopy(Napi::Env env) {
  const CopyClaim claim = ClaimProcess();
  if (claim.mine) return false;
  core::ThrowCoded(Napi::Error::New(env, SecondCopyMessage(claim.this_copy, claim.loaded)),
                   kSecondCopyCode);
  return true;
}

}  // namespace qv::wmi
