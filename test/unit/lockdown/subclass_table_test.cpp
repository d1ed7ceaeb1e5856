#include "lockdown/subclass_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qv::lockdown {
namespace {

constexpr WindowProcedure kRefuse = 0xF00D;
constexpr std::intptr_t kOwnAnswer = 0x1234;
constexpr std::uint32_t kPaint = 0x000F;
constexpr std::uint32_t kUser = 0x0400;

// Windows of one thread: each has a current procedure; the "own" procedures
// record what reaches them. Every call of the layer is logged by name.
class FakeWindows : public WindowLayer {
 public:
  void Create(WindowHandle w, WindowProcedure own) { current_[w] = own; }
  WindowProcedure Current(WindowHandle w) { return current_[w]; }

  WindowProcedure GetProcedureA(WindowHandle w) override {
    calls.push_back("GetA");
    return current_[w];
  }
  WindowProcedure SetProcedureA(WindowHandle w, WindowProcedure p) override {
    calls.push_back("SetA");
    if (fail_set_a) return 0;
    return Swap(w, p);
  }
  WindowProcedure SetProcedureW(WindowHandle w, WindowProcedure p) override {
    calls.push_back("SetW");
    if (fail_set_w > 0) {
      --fail_set_w;
      return 0;
    }
    return Swap(w, p);
  }
  std::intptr_t CallProcedureA(WindowProcedure p, WindowHandle w, std::uint32_t m, std::uintptr_t,
                               std::intptr_t) override {
    calls.push_back("CallA");
    return Own(p, w, m);
  }

  // The system sending a message: the hook sees it first, then the window's
  // current procedure gets it.
  std::intptr_t Send(SubclassTable& table, WindowHandle w, std::uint32_t m, int code = 0) {
    ReplaceForQuery(*this, table, code, w, m, kRefuse);
    if (current_[w] == kRefuse) return RefuseAccessibility(*this, table, w, m, 0, -4);
    return Own(current_[w], w, m);
  }

  struct Received {
    WindowProcedure procedure;
    WindowHandle window;
    std::uint32_t message;
  };
  std::vector<Received> received;
  std::vector<std::string> calls;
  bool fail_set_a = false;
  int fail_set_w = 0;

 private:
  WindowProcedure Swap(WindowHandle w, WindowProcedure p) {
    WindowProcedure old = current_[w];
    current_[w] = p;
    return old;
  }
  std::intptr_t Own(WindowProcedure p, WindowHandle w, std::uint32_t m) {
    received.push_back({p, w, m});
    return kOwnAnswer;
  }
  std::map<WindowHandle, WindowProcedure> current_;
};

using Calls = std::vector<std::string>;

TEST(SubclassCycle, TwoQueriesInARowAreBothRefusedAndTheProcedureIsBackAfterEach) {
  FakeWindows windows;
  SubclassTable table;
  windows.Create(0x10, 0xA1);
  for (int round = 0; round < 2; ++round) {
    windows.calls.clear();
    EXPECT_EQ(windows.Send(table, 0x10, kGetObjectMessage), 0) << round;
    EXPECT_EQ(windows.Current(0x10), 0xA1u) << round;
    EXPECT_EQ(table.Saved(0x10), 0u) << round;
    EXPECT_EQ(windows.calls, (Calls{"GetA", "SetA", "SetW"})) << round;
  }
  EXPECT_TRUE(windows.received.empty()) << "the own procedure never saw a query";
}

TEST(SubclassCycle, OtherMessagesReachTheOwnProcedureWithoutReplacement) {
  FakeWindows windows;
  SubclassTable table;
  windows.Create(0x10, 0xA1);
  for (std::uint32_t m : {kPaint, kUser, 0x003Cu, 0x003Eu}) {
    EXPECT_EQ(windows.Send(table, 0x10, m), kOwnAnswer);
  }
  EXPECT_TRUE(windows.calls.empty());
  ASSERT_EQ(windows.received.size(), 4u);
  EXPECT_EQ(windows.received[0].procedure, 0xA1u);
  EXPECT_EQ(table.Saved(0x10), 0u);
}

TEST(SubclassCycle, NegativeHookCodeCausesNoReplacement) {
  FakeWindows windows;
  SubclassTable table;
  windows.Create(0x10, 0xA1);
  EXPECT_EQ(windows.Send(table, 0x10, kGetObjectMessage, -1), kOwnAnswer);
  EXPECT_TRUE(windows.calls.empty());
}

TEST(SubclassCycle, AWindowAlreadyReplacedIsNotReplacedAgain) {
  FakeWindows windows;
  SubclassTable table;
  windows.Create(0x10, 0xA1);
  // The hook runs for a query, but the message never reaches the window (it
  // is announced twice before delivery, as with nested sends).
  ReplaceForQuery(windows, table, 0, 0x10, kGetObjectMessage, kRefuse);
  ReplaceForQuery(windows, table, 0, 0x10, kGetObjectMessage, kRefuse);
  EXPECT_EQ(windows.calls, (Calls{"GetA", "SetA", "GetA"}));
  EXPECT_EQ(table.Saved(0x10), 0xA1u);
  EXPECT_EQ(RefuseAccessibility(windows, table, 0x10, kGetObjectMessage, 0, 0), 0);
  EXPECT_EQ(windows.Current(0x10), 0xA1u);
  EXPECT_EQ(table.Saved(0x10), 0u);
}

TEST(SubclassCycle, FailedReplacementLetsTheQueryThrough) {
  FakeWindows windows;
  SubclassTable table;
  windows.Create(0x10, 0xA1);
  windows.fail_set_a = true;
  EXPECT_EQ(windows.Send(table, 0x10, kGetObjectMessage), kOwnAnswer);
  EXPECT_EQ(table.Saved(0x10), 0u);
  ASSERT_EQ(windows.received.size(), 1u);
  EXPECT_EQ(windows.received[0].message, kGetObjectMessage);
}

TEST(SubclassCycle, FailedRestoreKeepsTheEntryAndTheNextMessageRestores) {
  FakeWindows windows;
  SubclassTable table;
  windows.Create(0x10, 0xA1);
  windows.fail_set_w = 1;
  EXPECT_EQ(windows.Send(table, 0x10, kGetObjectMessage), 0);
  EXPECT_EQ(windows.Current(0x10), kRefuse);
  EXPECT_EQ(table.Saved(0x10), 0xA1u);
  // The next message is forwarded through the saved procedure, which is put back.
  windows.calls.clear();
  EXPECT_EQ(windows.Send(table, 0x10, kPaint), kOwnAnswer);
  EXPECT_EQ(windows.calls, (Calls{"SetW", "CallA"}));
  EXPECT_EQ(windows.Current(0x10), 0xA1u);
  EXPECT_EQ(table.Saved(0x10), 0u);
  ASSERT_EQ(windows.received.size(), 1u);
  EXPECT_EQ(windows.received[0].message, kPaint);
}

TEST(SubclassCycle, AWindowLeftReplacedWhenBlockingStopsIsRestoredAtItsNextMessage) {
  FakeWindows windows;
  SubclassTable table;
  windows.Create(0x10, 0xA1);
  windows.Create(0x20, 0xB2);
  ReplaceForQuery(windows, table, 0, 0x10, kGetObjectMessage, kRefuse);
  ReplaceForQuery(windows, table, 0, 0x20, kGetObjectMessage, kRefuse);
  // No hook from here on: the windows' procedures are called directly.
  EXPECT_EQ(RefuseAccessibility(windows, table, 0x10, kUser, 0, 0), kOwnAnswer);
  EXPECT_EQ(RefuseAccessibility(windows, table, 0x20, kGetObjectMessage, 0, 0), 0);
  EXPECT_EQ(windows.Current(0x10), 0xA1u);
  EXPECT_EQ(windows.Current(0x20), 0xB2u);
  EXPECT_EQ(table.Saved(0x10), 0u);
  EXPECT_EQ(table.Saved(0x20), 0u);
  ASSERT_EQ(windows.received.size(), 1u);
  EXPECT_EQ(windows.received[0].procedure, 0xA1u);
  EXPECT_EQ(windows.received[0].window, 0x10u);
}

TEST(SubclassCycle, AWindowWithoutAnEntryGetsZeroForEverything) {
  FakeWindows windows;
  SubclassTable table;
  windows.Create(0x30, kRefuse);
  for (std::uint32_t m : {kGetObjectMessage, kPaint, kUser}) {
    EXPECT_EQ(RefuseAccessibility(windows, table, 0x30, m, 1, 2), 0);
  }
  EXPECT_TRUE(windows.calls.empty());
  EXPECT_TRUE(windows.received.empty());
}

TEST(SubclassTable, KeepsTheFirstEntryForAWindow) {
  SubclassTable table;
  EXPECT_TRUE(table.Insert(0x10, 0xA1));
  EXPECT_FALSE(table.Insert(0x10, 0xB2));
  EXPECT_EQ(table.Saved(0x10), 0xA1u);
  EXPECT_EQ(table.Saved(0x11), 0u);
  table.Remove(0x11);
  EXPECT_EQ(table.Saved(0x10), 0xA1u);
  table.Remove(0x10);
  EXPECT_EQ(table.Saved(0x10), 0u);
  EXPECT_TRUE(table.Insert(0x10, 0xB2)) << "a removed window's entry is made anew";
}

}  // namespace
}  // namespace qv::lockdown
