#include "lockdown/key_decision.h"

namespace qv::lockdown {

KeyDecision DecideKey(std::uint32_t virtual_key, bool alt_down, bool ctrl_down) noexcept {
  for (const ShortcutKey& row : kShortcutKeys) {
    if (row.virtual_key != virtual_key) continue;
    const bool held = row.modifier == Modifier::kNoModifier ||
                      (row.modifier == Modifier::kAlt ? alt_down : ctrl_down);
    if (held) return {true, row.name};
  }
  return {};
}

}  // namespace qv::lockdown
