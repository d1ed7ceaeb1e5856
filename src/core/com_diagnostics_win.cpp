#include "core/com_diagnostics_win.h"

#include "core/diagnostics.h"
#include "win/owners.h"

namespace qv::win {

std::string ComMessageText(HRESULT status) {
  unique_hlocal_string buffer;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(status), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<char*>(buffer.put()), 0, nullptr);
  if (length == 0 || !buffer) return ComFallbackText(static_cast<uint32_t>(status));
  return WithoutTrailingLineBreak(std::string(buffer.get(), length));
}

void ReportComFailure(std::string_view message, HRESULT status) {
  std::string out = StatusLine(message, static_cast<uint32_t>(status));
  out += ComMessageText(status);
  out += '\n';
  WriteStdout(out);
}

}  // namespace qv::win
