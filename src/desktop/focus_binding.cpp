#include "core/values_binding.h"
#include "desktop/desktop_binding.h"

namespace qv::desktop {

Napi::Value FocusRecord(Napi::Env env, const system::ProcessImage& report) {
  return core::Record(env)
      .Set("processName", core::Text(env, report.processName))
      .Set("executablePath", core::Text(env, report.executablePath));
}

}  // namespace qv::desktop
