#include "lockdown/low_level_hook_win.h"

#include <utility>

namespace qv::lockdown::win {

bool LowLevelHookSlot::Holds() const { return static_cast<bool>(hook_); }

void LowLevelHookSlot::Release() {
  fresh_.reset();
  hook_.reset();
}

core::InputTask LowLevelHookSlot::Install(Installer install) {
  core::InputTask task;
  task.client = this;
  task.apply = [this, install] {
    fresh_.reset(install());
    return static_cast<bool>(fresh_);
  };
  task.commit = [this] { hook_ = std::move(fresh_); };
  task.undo = [this] { fresh_.reset(); };
  return task;
}

core::InputTask LowLevelHookSlot::Remove(bool answer_when_none) {
  core::InputTask task;
  task.client = this;
  task.answer_when_idle = answer_when_none;
  task.apply = [this, answer_when_none] {
    if (!hook_) return answer_when_none;
    if (!::UnhookWindowsHookEx(hook_.get())) return false;
    (void)hook_.release();
    return true;
  };
  return task;
}

}  // namespace qv::lockdown::win
