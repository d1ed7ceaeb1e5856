#include "desktop/sleep_guard.h"

#include "core/diagnostics.h"

namespace qv::desktop {

bool SleepGuard::PreventSleep() {
  if (request_ != PowerApi::kNoRequest) {
    // Deliberately no line end: whatever is written next follows on this line.
    WriteStdout("Power request already exists");
    return true;
  }
  PowerApi::Request created = PowerApi::kNoRequest;
  if (!power_.Create(kPowerReason, created) || created == PowerApi::kNoRequest) return false;
  request_ = created;
  if (!power_.Set(request_, PowerApi::Kind::DisplayRequired))
    WriteStdout("Failed to set Power request: Display\n");
  if (!power_.Set(request_, PowerApi::Kind::SystemRequired))
    WriteStdout("Failed to set Power request: System\n");
  return true;
}

bool SleepGuard::AllowSleep() {
  if (request_ == PowerApi::kNoRequest) return false;
  if (!power_.Clear(request_, PowerApi::Kind::DisplayRequired))
    WriteStdout("Failed to clear Power request: Display\n");
  if (!power_.Clear(request_, PowerApi::Kind::SystemRequired))
    WriteStdout("Failed to clear Power request: System\n");
  if (!power_.Close(request_)) return false;
  request_ = PowerApi::kNoRequest;
  return true;
}

}  // namespace qv::desktop
