#pragma once

namespace qv::core {

// Sets the process's COM security once for the WMI client (which does not set
// it itself). A failure prints its two diagnostic lines and changes nothing.
void SetProcessComSecurity() noexcept;

}  // namespace qv::core
