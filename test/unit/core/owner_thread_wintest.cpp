// The owner thread found from the system's thread snapshot: the test
// program's initial thread (gtest runs the cases on it), and no other.
#include "core/owner_thread_win.h"

#include <gtest/gtest.h>

#include <thread>

namespace qv::win {
namespace {

TEST(IsOwnerThread, TheInitialThreadOnly) {
  bool on_other_thread = true;
  std::thread([&] { on_other_thread = IsOwnerThread(); }).join();
  EXPECT_FALSE(on_other_thread);
  EXPECT_TRUE(IsOwnerThread());
  // A thread that registered the module first changes nothing once the
  // snapshot has answered.
  std::thread([] { NoteRegisteringThread(); }).join();
  EXPECT_TRUE(IsOwnerThread());
}

}  // namespace
}  // namespace qv::win
