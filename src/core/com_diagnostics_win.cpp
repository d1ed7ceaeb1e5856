#include "core/com_diagnostics_win.h"

#include "core/diagnostics.h"
#include "core/text.h"
#include "win/owners.h"
#include "win/wide.h"

namespace qv::core {

std::string ComMessageText(HRESULT status) {
  // Read wide and encoded as UTF-8: the narrow call gives the ANSI code page's
  // bytes, which are not UTF-8 on a Windows of another language.
  win::unique_hlocal_string buffer;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(status), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
  if (length == 0 || !buffer) return core::ComFallbackText(static_cast<uint32_t>(status));
  return core::WithoutTrailingLineBreak(core::Utf16ToUtf8(win::View(buffer.get(), length)));
}

void ReportComFailure(std::string_view message, HRESULT status) {
  core::WriteStdout(
      core::ComFailureLines(message, static_cast<uint32_t>(status), ComMessageText(status)));
}

}  // namespace qv::core
