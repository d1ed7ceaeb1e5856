#include "lockdown/raised_windows.h"

#include <algorithm>

namespace qv::lockdown {

std::uint32_t RaisedWindows::Add(std::uint32_t window) {
  if (window == 0) return 0;
  auto* const begin = windows_.data();
  auto* const end = begin + count_;
  auto* const found = std::find(begin, end, window);
  if (found != end) {
    // Raised again: it becomes the one raised last.
    std::rotate(found, found + 1, end);
    return 0;
  }
  std::uint32_t evicted = 0;
  if (count_ == kCapacity) {
    evicted = windows_[0];
    std::rotate(begin, begin + 1, end);
    --count_;
  }
  windows_[count_++] = window;
  return evicted;
}

std::vector<std::uint32_t> RaisedWindows::TakeWith(std::uint32_t reference) {
  std::vector<std::uint32_t> out(windows_.begin(), windows_.begin() + count_);
  if (reference != 0 && std::find(out.begin(), out.end(), reference) == out.end())
    out.push_back(reference);
  count_ = 0;
  return out;
}

}  // namespace qv::lockdown
