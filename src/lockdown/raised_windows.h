// The windows the mouse confinement raised to the topmost band, so that its
// end takes out of the band each window it put there, whatever the exam
// window's reference says by then. Kept by the thread that raises them (the
// hook's), so it needs no lock; the hook adds to it, so adding neither
// allocates nor grows past a fixed bound.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::lockdown {

class RaisedWindows {
 public:
  // The reference changes seldom; this is more windows than an application
  // has worth raising.
  static constexpr std::size_t kCapacity = 8;

  // Records a raised window (0 names none) as the one raised last. When the
  // record is full, the window raised longest ago leaves it and is returned:
  // it is no longer the one recorded as the exam window, and is to leave the
  // band now. Otherwise 0.
  std::uint32_t Add(std::uint32_t window);

  // The windows to take out of the band when the confinement ends, oldest
  // first: every one recorded, then `reference` (the exam window as recorded
  // by then, 0 for none) when it is not among them. Forgets them all.
  std::vector<std::uint32_t> TakeWith(std::uint32_t reference);

 private:
  std::array<std::uint32_t, kCapacity> windows_{};  // oldest first
  std::size_t count_ = 0;
};

}  // namespace qv::lockdown
