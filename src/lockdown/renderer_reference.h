// The exam window and the process that owns it, recorded together: written
// by the exports on the main thread, read by the mouse hook on the input
// thread, which must see a pair that was recorded as one and must never wait
// for the writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "core/pointer_width.h"

namespace qv::lockdown {

// The handle a window's low 32 bits name in a process of width W. Window
// handles carry 32 significant bits; a 64-bit process sign-extends them, as
// Windows documents for handles shared between 32- and 64-bit processes.
template <core::PointerWidth W>
constexpr core::PointerWord<W> WindowHandleFromLow32(std::uint32_t window) noexcept {
  using Word = core::PointerWord<W>;
  return static_cast<Word>(
      static_cast<std::make_signed_t<Word>>(static_cast<std::int32_t>(window)));
}

struct RendererReference {
  std::uint32_t window = 0;   // 0: none
  std::uint32_t process = 0;  // 0: none
};

// One 64-bit word, so that a read never mixes two writes and takes no lock.
class RendererRecord {
 public:
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
                "the hook reads the record without a lock");

  RendererReference Load() const {
    const std::uint64_t packed = packed_.load(std::memory_order_acquire);
    return {static_cast<std::uint32_t>(packed), static_cast<std::uint32_t>(packed >> 32)};
  }

  void Store(RendererReference reference) {
    packed_.store(static_cast<std::uint64_t>(reference.process) << 32 | reference.window,
                  std::memory_order_release);
  }

 private:
  std::atomic<std::uint64_t> packed_{0};
};

}  // namespace qv::lockdown
