// Which keys the shortcut lock swallows: a pure decision on the virtual-key
// code, the Alt bit of the low-level key event and the Ctrl state.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::lockdown {

// Flag bit of a low-level key event: the Alt key was down.
inline constexpr std::uint32_t kAltDownFlag = 0x20;
// The one key whose verdict depends on the Ctrl state.
inline constexpr std::uint32_t kEscapeKey = 0x1B;

struct KeyDecision {
  bool block = false;
  // The name reported with "ON_KEY_BLOCKED"; empty for keys that pass.
  std::string_view key_name;
};

// Allocation-free: the names are static text. The message (down or up, plain
// or system) does not matter, so each delivered message is decided alone.
KeyDecision DecideKey(std::uint32_t virtual_key, bool alt_down, bool ctrl_down) noexcept;

// One call of the hook: only hook code 0 (HC_ACTION) is decided, and the
// Ctrl state is read only for Esc, the one key it decides: the read is a
// system call on every key's path, and no other key's verdict depends on it.
template <typename ReadCtrlDown>
KeyDecision DecideKeyEvent(int code, std::uint32_t virtual_key, std::uint32_t flags,
                           ReadCtrlDown&& read_ctrl_down) {
  if (code != 0) return {};
  const bool ctrl_down = virtual_key == kEscapeKey && read_ctrl_down();
  return DecideKey(virtual_key, (flags & kAltDownFlag) != 0, ctrl_down);
}

}  // namespace qv::lockdown
