// A system-wide low-level hook held on the add-on's input thread: the
// requests that install and remove it, for the keyboard lock and the mouse
// confinement alike.
#pragma once

#include <windows.h>

#include "core/input_requests.h"
#include "win/owners.h"

namespace qv::lockdown {

class LowLevelHookSlot final : public core::InputThreadClient {
 public:
  using Installer = HHOOK (*)();
  // Input thread, each time the hook held is removed (by a request, or when
  // the thread lets go at teardown): undoes what the hook's calls did.
  using AfterRemoval = void (*)();

  explicit LowLevelHookSlot(AfterRemoval after_removal = nullptr) : after_removal_(after_removal) {}

  // Input thread only, like the hook procedure that reads it.
  HHOOK get() const { return hook_.get(); }

  bool Holds() const override;
  void Release() override;
  // Windows removes a low-level hook silently when its thread overran
  // LowLevelHooksTimeout: after a stall the hook held is installed anew, with
  // the installer that installed it, and the old one removed.
  bool DroppedOnStall() const override { return true; }
  void Rearm() override;

  // A fresh hook, which replaces the one held once it is in place (rather
  // than stacking a second one that no removal could reach); a refused one
  // leaves the working hook held.
  core::InputTask Install(Installer install);
  // Removes the hook held; answers answer_when_none when there is none.
  core::InputTask Remove(bool answer_when_none);

 private:
  win::unique_hhook hook_;
  win::unique_hhook fresh_;
  Installer installer_ = nullptr;
  AfterRemoval after_removal_;
};

}  // namespace qv::lockdown
