// A hook held on the add-on's input thread: the one pattern for every hook
// that thread holds (the low-level keyboard and mouse hooks, the foreground
// event hook). The requests install and remove it; the thread lets go of it
// at its end and, for a kind the system drops when the thread stalls,
// installs it anew after a stall. Everything but the requests' making runs on
// the input thread only, like the hook procedure that reads the hook.
#pragma once

#include <atomic>
#include <utility>

#include "core/input_requests.h"

namespace qv::core {

// Owner: the hook's owner type (src/win/owners.h), which removes it on reset.
template <typename Owner>
class InputHookSlot : public InputThreadClient {
 public:
  using Handle = decltype(std::declval<const Owner&>().get());
  using Installer = Handle (*)();

  // What differs between kinds of hook.
  struct Kind {
    // Whether the system removes such a hook silently when its thread
    // overran a bound (a low-level hook past LowLevelHooksTimeout).
    bool dropped_on_stall = false;
    // Removes the hook held and says whether it is gone; none: the owner's
    // reset, which counts as gone.
    bool (*remove)(Handle hook) = nullptr;
    // Each time the hook held is removed (by a request, or when the thread
    // lets go at teardown): undoes what the hook's calls did.
    void (*after_removal)() = nullptr;
  };

  explicit InputHookSlot(Kind kind) : kind_(kind) {}

  Handle get() const { return hook_.get(); }

  bool Holds() const override { return static_cast<bool>(hook_); }
  // Any thread: whether a hook is held, as the input thread last left it. A
  // request whose caller gave up answers by it.
  bool HeldNow() const { return held_.load(std::memory_order_acquire); }
  void Release() override {
    fresh_.reset();
    if (!hook_) return;
    hook_.reset();
    Published();
    if (kind_.after_removal != nullptr) kind_.after_removal();
  }
  bool DroppedOnStall() const override { return kind_.dropped_on_stall; }
  // After a stall: the hook held is installed anew, with the installer that
  // installed it, and the old one removed; a refused one leaves the old one,
  // as it may still be in place.
  void Rearm() override {
    if (!hook_ || installer_ == nullptr) return;
    Owner fresh(installer_());
    if (fresh) hook_ = std::move(fresh);
  }

  // A fresh hook, which replaces the one held once it is in place (rather
  // than stacking a second one that no removal could reach); a refused one
  // leaves the working hook held.
  // At the bound it answers whether a hook is held: a fresh one not yet in
  // place is undone, and one held before stays and goes on working.
  InputTask Install(Installer install) {
    InputTask task;
    task.client = this;
    task.apply = [this, install] {
      fresh_.reset(install());
      return static_cast<bool>(fresh_);
    };
    task.commit = [this, install] {
      hook_ = std::move(fresh_);
      installer_ = install;
      Published();
    };
    task.undo = [this] { fresh_.reset(); };
    task.answer_at_bound = [this](bool) { return HeldNow(); };
    return task;
  }

  // The same, but a hook already held stays, answering true: only a hook set
  // by this request is undone when its caller gave up.
  InputTask InstallUnlessHeld(Installer install) {
    InputTask task = Install(install);
    task.apply = [this, apply = std::move(task.apply)] { return hook_ || apply(); };
    task.commit = [this, commit = std::move(task.commit)] {
      if (fresh_) commit();
    };
    return task;
  }

  // Removes the hook held; answers answer_when_none when there is none. At
  // the bound: a removal begun has no undo and ends with the hook removed;
  // one not begun is dropped, so the answer is whether a hook stays.
  InputTask Remove(bool answer_when_none) {
    InputTask task;
    task.client = this;
    task.answer_when_idle = answer_when_none;
    task.answer_at_bound = [this, answer_when_none](bool begun) {
      if (begun) return true;
      return HeldNow() ? false : answer_when_none;
    };
    task.apply = [this, answer_when_none] {
      if (!hook_) return answer_when_none;
      if (kind_.remove == nullptr) {
        hook_.reset();
      } else if (kind_.remove(hook_.get())) {
        (void)hook_.release();
      } else {
        return false;
      }
      Published();
      if (kind_.after_removal != nullptr) kind_.after_removal();
      return true;
    };
    return task;
  }

 private:
  // Input thread, after each change of the hook held.
  void Published() { held_.store(static_cast<bool>(hook_), std::memory_order_release); }

  Kind kind_;
  Owner hook_;
  Owner fresh_;
  Installer installer_ = nullptr;
  std::atomic<bool> held_{false};
};

}  // namespace qv::core
