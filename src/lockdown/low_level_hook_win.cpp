#include "lockdown/low_level_hook_win.h"

#include <utility>

namespace qv::lockdown {

bool LowLevelHookSlot::Holds() const { return static_cast<bool>(hook_); }

void LowLevelHookSlot::Release() {
  fresh_.reset();
  if (!hook_) return;
  hook_.reset();
  if (after_removal_ != nullptr) after_removal_();
}

core::InputTask LowLevelHookSlot::Install(Installer install) {
  core::InputTask task;
  task.client = this;
  task.apply = [this, install] {
    fresh_.reset(install());
    return static_cast<bool>(fresh_);
  };
  task.commit = [this, install] {
    hook_ = std::move(fresh_);
    installer_ = install;
  };
  task.undo = [this] { fresh_.reset(); };
  return task;
}

void LowLevelHookSlot::Rearm() {
  if (!hook_ || installer_ == nullptr) return;
  win::unique_hhook fresh(installer_());
  // Refused: the old one stays, as it may still be in place.
  if (fresh) hook_ = std::move(fresh);
}

core::InputTask LowLevelHookSlot::Remove(bool answer_when_none) {
  core::InputTask task;
  task.client = this;
  task.answer_when_idle = answer_when_none;
  task.apply = [this, answer_when_none] {
    if (!hook_) return answer_when_none;
    // A handle the system no longer knows is a hook it removed itself.
    if (!::UnhookWindowsHookEx(hook_.get()) && ::GetLastError() != ERROR_INVALID_HOOK_HANDLE) {
      return false;
    }
    (void)hook_.release();
    if (after_removal_ != nullptr) after_removal_();
    return true;
  };
  return task;
}

}  // namespace qv::lockdown
