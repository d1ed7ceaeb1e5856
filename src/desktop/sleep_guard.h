// Keeping the display and the machine awake with one system power request.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::desktop {

// The system's power request calls; a request is an opaque handle value.
class PowerApi {
 public:
  using Request = uintptr_t;
  static constexpr Request kNoRequest = 0;
  enum class Kind { DisplayRequired = 0, SystemRequired = 1 };

  virtual ~PowerApi() = default;
  // Creates a request with the simple reason text; nothing when refused.
  virtual bool Create(std::u16string_view reason, Request& request) = 0;
  virtual bool Set(Request request, Kind kind) = 0;
  virtual bool Clear(Request request, Kind kind) = 0;
  virtual bool Close(Request request) = 0;
};

inline constexpr std::u16string_view kPowerReason = u"Quorvane";

// Holds at most one request; used on the host's main thread only.
class SleepGuard {
 public:
  explicit SleepGuard(PowerApi& power) : power_(power) {}

  // True when a request is held after the call: created with at least one
  // of its two settings in place. When both settings fail, the request is
  // closed again and nothing is held.
  bool PreventSleep();
  // True when the held request was closed.
  bool AllowSleep();

 private:
  PowerApi& power_;
  PowerApi::Request request_ = PowerApi::kNoRequest;
};

}  // namespace qv::desktop
