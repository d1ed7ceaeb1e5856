// COM and WMI failure diagnostics: the status line, then the system's message
// text for the status on a second line.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace qv::core {

// The system's message text for a COM status without its trailing line break,
// or the IDispatch/Unknown fallback when the system has none.
std::string ComMessageText(HRESULT status);

// Writes "<message><hex status>\n<message text>\n" to standard output.
void ReportComFailure(std::string_view message, HRESULT status);

}  // namespace qv::core
