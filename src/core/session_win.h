#pragma once

namespace qv::core {

// Whether this is a remote-desktop session (SM_REMOTESESSION is non-zero).
bool IsRemoteSession() noexcept;

}  // namespace qv::core
