// What the owner decision reads from the process: the host's default loop,
// from the executable's own export (this test program exports one, as node.exe
// does), and the fallback thread test from the system's thread snapshot (the
// test program's initial thread, on which gtest runs the cases, and no other).
#include "core/owner_thread_win.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
int g_default_loop = 0;
}  // namespace

extern "C" __declspec(dllexport) void* uv_default_loop() { return &g_default_loop; }

namespace qv::core {
namespace {

TEST(HostDefaultLoop, IsTheExecutablesExportedDefaultLoop) {
  EXPECT_EQ(HostDefaultLoop(), &g_default_loop);
  const void* on_other_thread = nullptr;
  std::thread([&] { on_other_thread = HostDefaultLoop(); }).join();
  EXPECT_EQ(on_other_thread, &g_default_loop);
}

TEST(IsInitialThread, TheInitialThreadOnly) {
  bool on_other_thread = true;
  std::thread([&] { on_other_thread = IsInitialThread(); }).join();
  EXPECT_FALSE(on_other_thread);
  EXPECT_TRUE(IsInitialThread());
  // A thread that registered the module first changes nothing once the
  // snapshot has answered.
  std::thread([] { NoteRegisteringThread(); }).join();
  EXPECT_TRUE(IsInitialThread());
}

// Code outside any environment's call (a WMI session taking its place in the
// queue) asks for the thread the owner check found, not the initial thread.
TEST(IsOwnerThread, TheThreadTheOwnerCheckFound) {
  bool on_other_thread = false;
  bool initial_after = true;
  std::thread([&] {
    NoteOwnerThread();
    on_other_thread = IsOwnerThread();
  }).join();
  initial_after = IsOwnerThread();
  // Put back for the other cases: here the initial thread runs the tests.
  NoteOwnerThread();
  EXPECT_TRUE(on_other_thread);
  EXPECT_FALSE(initial_after);
  EXPECT_TRUE(IsOwnerThread());
}

}  // namespace
}  // namespace qv::core
