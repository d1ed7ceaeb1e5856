// Which keys the shortcut lock swallows: a pure decision on the virtual-key
// code, the Alt bit of the low-level key event and the Ctrl state, by the
// rows of shortcut_keys.inc.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::lockdown {

// Flag bit of a low-level key event: the Alt key was down.
inline constexpr std::uint32_t kAltDownFlag = 0x20;

enum class Modifier { kNoModifier, kAlt, kCtrl };

// One row of the lock: a key, the modifier that must be down with it, and
// the name reported with "ON_KEY_BLOCKED".
struct ShortcutKey {
  std::uint32_t virtual_key;
  Modifier modifier;
  std::string_view name;
};

inline constexpr ShortcutKey kShortcutKeys[] = {
#define QV_SHORTCUT_KEY(virtual_key, modifier, name, what) {virtual_key, Modifier::modifier, name},
#include "lockdown/shortcut_keys.inc"
#undef QV_SHORTCUT_KEY
};

struct KeyDecision {
  bool block = false;
  // The name reported with "ON_KEY_BLOCKED"; empty for keys that pass.
  std::string_view key_name;
};

// Allocation-free: the names are static text. The message (down or up, plain
// or system) does not matter, so each delivered message is decided alone.
KeyDecision DecideKey(std::uint32_t virtual_key, bool alt_down, bool ctrl_down) noexcept;

// Whether some row of the key needs the Ctrl state.
constexpr bool DecidedByCtrl(std::uint32_t virtual_key) {
  for (const ShortcutKey& row : kShortcutKeys)
    if (row.virtual_key == virtual_key && row.modifier == Modifier::kCtrl) return true;
  return false;
}

// One call of the hook: only hook code 0 (HC_ACTION) is decided, and the
// Ctrl state is read only for the keys it decides: the read is a system call
// on every key's path, and no other key's verdict depends on it.
template <typename ReadCtrlDown>
KeyDecision DecideKeyEvent(int code, std::uint32_t virtual_key, std::uint32_t flags,
                           ReadCtrlDown&& read_ctrl_down) {
  if (code != 0) return {};
  const bool ctrl_down = DecidedByCtrl(virtual_key) && read_ctrl_down();
  return DecideKey(virtual_key, (flags & kAltDownFlag) != 0, ctrl_down);
}

}  // namespace qv::lockdown
