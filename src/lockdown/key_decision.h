// Which keys the shortcut lock swallows: a pure decision on the virtual-key
// code, the Alt bit of the low-level key event and the Ctrl state.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::lockdown {

// Flag bit of a low-level key event: the Alt key was down.
inline constexpr std::uint32_t kAltDownFlag = 0x20;

struct KeyDecision {
  bool block = false;
  // The name reported with "ON_KEY_BLOCKED"; empty for keys that pass.
  std::string_view key_name;
};

// Allocation-free: the names are static text. The message (down or up, plain
// or system) does not matter, so each delivered message is decided alone.
KeyDecision DecideKey(std::uint32_t virtual_key, bool alt_down, bool ctrl_down) noexcept;

}  // namespace qv::lockdown
