#include "desktop/sleep_guard.h"

#include "core/diagnostics.h"

namespace qv::desktop {

bool SleepGuard::PreventSleep() {
  if (request_ != PowerApi::kNoRequest) {
    // Deliberately no line end: whatever is written next follows on this line.
    core::WriteStdout("Power request already exists");
    return true;
  }
  PowerApi::Request created = PowerApi::kNoRequest;
  if (!power_.Create(kPowerReason, created) || created == PowerApi::kNoRequest) return false;
  const bool display = power_.Set(created, PowerApi::Kind::DisplayRequired);
  if (!display) core::WriteStdout("Failed to set Power request: Display\n");
  const bool system = power_.Set(created, PowerApi::Kind::SystemRequired);
  if (!system) core::WriteStdout("Failed to set Power request: System\n");
  if (!display && !system) {
    // A request with neither setting keeps nothing awake: holding it would
    // answer true for a machine that may sleep.
    (void)power_.Close(created);
    return false;
  }
  request_ = created;
  return true;
}

bool SleepGuard::AllowSleep() {
  if (request_ == PowerApi::kNoRequest) return false;
  if (!power_.Clear(request_, PowerApi::Kind::DisplayRequired))
    core::WriteStdout("Failed to clear Power request: Display\n");
  if (!power_.Clear(request_, PowerApi::Kind::SystemRequired))
    core::WriteStdout("Failed to clear Power request: System\n");
  if (!power_.Close(request_)) return false;
  request_ = PowerApi::kNoRequest;
  return true;
}

}  // namespace qv::desktop
