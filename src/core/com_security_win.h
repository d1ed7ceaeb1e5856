#pragma once

namespace qv::core {

// Sets the process's COM security for the WMI client, which does not set it
// itself; called at every init. Windows takes only the first setting in a
// process, so a later call (another init included) fails: it prints its two
// diagnostic lines and changes nothing.
void SetProcessComSecurity() noexcept;

}  // namespace qv::core
