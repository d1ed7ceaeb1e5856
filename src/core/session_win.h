#pragma once

namespace qv::win {

// Whether this is a remote-desktop session (SM_REMOTESESSION is non-zero).
bool IsRemoteSession() noexcept;

}  // namespace qv::win
