#include "lockdown/mouse_decision.h"

#include <gtest/gtest.h>

namespace qv::lockdown {
namespace {

constexpr std::uint32_t kLButtonDown = 0x0201;
constexpr std::uint32_t kLButtonUp = 0x0202;
constexpr std::uint32_t kRButtonDown = 0x0204;
constexpr std::uint32_t kMButtonUp = 0x0208;
constexpr std::uint32_t kMouseWheel = 0x020A;
constexpr std::uint32_t kXButtonDown = 0x020B;
constexpr std::uint32_t kMouseHWheel = 0x020E;

// A pointer query that counts how often it was asked.
struct FakePointer {
  std::uint32_t process;
  int queries = 0;
  std::uint32_t operator()() {
    ++queries;
    return process;
  }
};

MouseDecision Decide(int code, std::uint32_t message, std::uint32_t renderer, bool window,
                     FakePointer& p) {
  return DecideMouse(code, message, renderer, window, [&] { return p(); });
}

struct MouseCase {
  const char* what;
  int code;
  std::uint32_t message;
  std::uint32_t renderer;
  bool window;
  std::uint32_t under_pointer;
  bool swallow;
  bool raise;
  int queries;
};

TEST(DecideMouse, Table) {
  const MouseCase cases[] = {
      {"press over another process", 0, kLButtonDown, 100, true, 200, true, true, 1},
      {"release over another process", 0, kLButtonUp, 100, true, 200, true, true, 1},
      {"wheel over another process", 0, kMouseWheel, 100, true, 200, true, true, 1},
      {"horizontal wheel over another process", 0, kMouseHWheel, 100, true, 200, true, true, 1},
      {"right press over another process", 0, kRButtonDown, 100, true, 200, true, true, 1},
      {"middle release over another process", 0, kMButtonUp, 100, true, 200, true, true, 1},
      {"x button over another process", 0, kXButtonDown, 100, true, 200, true, true, 1},
      {"positive hook code other than 0 still decides", 3, kLButtonDown, 100, true, 200, true, true,
       1},
      {"no window recorded: swallowed, nothing raised", 0, kLButtonDown, 100, false, 200, true,
       false, 1},
      {"over the referenced process", 0, kLButtonDown, 100, true, 100, false, false, 1},
      {"no process under the pointer", 0, kLButtonDown, 100, true, 0, false, false, 1},
      {"no process recorded", 0, kLButtonDown, 0, true, 200, false, false, 0},
      {"negative hook code", -1, kLButtonDown, 100, true, 200, false, false, 0},
      {"most negative hook code", -2147483647 - 1, kMouseWheel, 100, true, 200, false, false, 0},
      {"movement over another process", 0, kMouseMoveMessage, 100, true, 200, false, false, 0},
      {"movement over the own process", 0, kMouseMoveMessage, 100, true, 100, false, false, 0},
      {"movement with negative code", -1, kMouseMoveMessage, 100, true, 200, false, false, 0},
  };
  for (const MouseCase& c : cases) {
    FakePointer pointer{c.under_pointer};
    const MouseDecision d = Decide(c.code, c.message, c.renderer, c.window, pointer);
    EXPECT_EQ(d.swallow, c.swallow) << c.what;
    EXPECT_EQ(d.raise_renderer, c.raise) << c.what;
    EXPECT_EQ(pointer.queries, c.queries) << c.what;
  }
}

TEST(DecideMouse, MovementIsNeverQueriedWhileOtherMessagesAreSwallowed) {
  FakePointer pointer{200};
  for (int i = 0; i < 50; ++i) {
    EXPECT_FALSE(Decide(0, kMouseMoveMessage, 100, true, pointer).swallow);
    EXPECT_TRUE(Decide(0, kLButtonDown, 100, true, pointer).swallow);
  }
  EXPECT_EQ(pointer.queries, 50);
}

}  // namespace
}  // namespace qv::lockdown
