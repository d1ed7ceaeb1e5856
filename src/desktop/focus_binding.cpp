#include "core/values_binding.h"
#include "desktop/desktop_binding.h"

namespace qv::desktop {

Napi::Value FocusRecord(Napi::Env env, const system::ProcessImage& report) {
  return js::Record(env)
      .Set("processName", js::Text(env, report.processName))
      .Set("executablePath", js::Text(env, report.executablePath));
}

}  // namespace qv::desktop
