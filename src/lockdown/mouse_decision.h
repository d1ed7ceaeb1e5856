// Which mouse messages the confinement swallows: a pure decision on the hook
// code, the message and two process identifiers. The process under the
// pointer is asked for only when the message can be swallowed at all, so
// movement, the most frequent message, costs no system query.
#pragma once

#include <cstdint>

namespace qv::lockdown {

inline constexpr std::uint32_t kMouseMoveMessage = 0x0200;

struct MouseDecision {
  bool swallow = false;
  // Raise the exam window to the topmost band (only with a window recorded).
  bool raise_renderer = false;
};

// query_pointer_process() returns the process owning the window under the
// pointer, 0 when it cannot be found.
template <typename QueryPointerProcess>
MouseDecision DecideMouse(int code, std::uint32_t message, std::uint32_t renderer_process,
                          bool have_renderer_window, QueryPointerProcess&& query_pointer_process) {
  if (code < 0 || message == kMouseMoveMessage) return {};
  if (renderer_process == 0) return {};
  const std::uint32_t under_pointer = query_pointer_process();
  if (under_pointer == 0 || under_pointer == renderer_process) return {};
  return {true, have_renderer_window};
}

}  // namespace qv::lockdown
