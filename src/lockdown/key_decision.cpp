#include "lockdown/key_decision.h"

namespace qv::lockdown {
namespace {

constexpr std::uint32_t kTab = 0x09;
constexpr std::uint32_t kSnapshot = 0x2C;
constexpr std::uint32_t kLeftWindows = 0x5B;
constexpr std::uint32_t kRightWindows = 0x5C;
constexpr std::uint32_t kPacket = 0xE7;  // characters injected as Unicode input

constexpr KeyDecision Block(std::string_view name) { return {true, name}; }

}  // namespace

KeyDecision DecideKey(std::uint32_t virtual_key, bool alt_down, bool ctrl_down) noexcept {
  switch (virtual_key) {
    case kTab:
      if (alt_down) return Block("ALT_TAB_KEY");
      return {};
    case kEscapeKey:
      // Ctrl is tested first: Ctrl+Alt+Esc counts as Ctrl+Esc.
      if (ctrl_down) return Block("CTRL_ESC_KEY");
      if (alt_down) return Block("ALT_ESC_KEY");
      return {};
    case kSnapshot:
      return Block("PRINT_SCREEN");
    case kLeftWindows:
    case kRightWindows:
      return Block("WINDOWS_KEY");
    case kPacket:
      return Block("VK_PACKET");
    default:
      return {};
  }
}

}  // namespace qv::lockdown
