#include "core/com_security_win.h"

#include <objbase.h>

#include "core/com_diagnostics_win.h"

namespace qv::core {

void SetProcessComSecurity() noexcept {
  const HRESULT hr =
      ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                             RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE, nullptr);
  if (FAILED(hr)) ReportComFailure("Failed to initialize security. Error code = 0x", hr);
}

}  // namespace qv::core
