// Diagnostic lines on standard output (never the error stream). A line with a
// status is the message text ending in "0x", the status in lower-case hex as an
// unsigned 32-bit value, a line end and a flush.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::core {

// "<message><status in lower-case hex>\n"; the message ends in "0x".
std::string StatusLine(std::string_view message, uint32_t status);

// The text a COM status gets when the system has no message for it:
// "IDispatch error #<n>" for 0x80040201..0x8004FFFF (n = status - 0x80040200),
// else "Unknown error 0x<status in upper-case hex>".
std::string ComFallbackText(uint32_t status);

// Removes the line break that system message texts end with: one trailing
// line feed, then one trailing carriage return.
std::string WithoutTrailingLineBreak(std::string text);

// The two lines of a failure with a status: the status line, then the
// system's text for the status (already without its line break) and a line
// end.
std::string ComFailureLines(std::string_view message, uint32_t status, std::string_view text);

// Writes the text to standard output and flushes it.
void WriteStdout(std::string_view text);

}  // namespace qv::core
