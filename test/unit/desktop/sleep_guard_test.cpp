#include "desktop/sleep_guard.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qv::desktop {
namespace {

// A power request API whose every call can be told to fail; it records the
// calls in order, and which requests are open (made and not yet closed).
class FakePower final : public PowerApi {
 public:
  bool create_ok = true, set_display_ok = true, set_system_ok = true;
  bool clear_display_ok = true, clear_system_ok = true, close_ok = true;
  std::vector<std::string> calls;
  std::u16string reason;
  Request next = 0x40;
  std::set<Request> open;

  bool Create(std::u16string_view why, Request& request) override {
    calls.push_back("create");
    reason.assign(why);
    if (!create_ok) return false;
    request = next;
    open.insert(request);
    return true;
  }
  bool Set(Request request, Kind kind) override {
    calls.push_back(Label("set", request, kind));
    return kind == Kind::DisplayRequired ? set_display_ok : set_system_ok;
  }
  bool Clear(Request request, Kind kind) override {
    calls.push_back(Label("clear", request, kind));
    return kind == Kind::DisplayRequired ? clear_display_ok : clear_system_ok;
  }
  bool Close(Request request) override {
    calls.push_back("close " + std::to_string(request));
    if (close_ok) open.erase(request);
    return close_ok;
  }

 private:
  static std::string Label(const char* what, Request request, Kind kind) {
    return std::string(what) + " " + std::to_string(request) +
           (kind == Kind::DisplayRequired ? " display" : " system");
  }
};

// Runs f and returns what it wrote to standard output.
template <typename F>
std::string Stdout(F&& f) {
  ::testing::internal::CaptureStdout();
  f();
  return ::testing::internal::GetCapturedStdout();
}

TEST(SleepGuard, PreventTwiceThenAllowTwice) {
  FakePower power;
  SleepGuard guard(power);
  bool result = false;
  EXPECT_EQ(Stdout([&] { result = guard.PreventSleep(); }), "");
  EXPECT_TRUE(result);
  EXPECT_EQ(power.reason, u"Quorvane");
  EXPECT_EQ(power.calls, (std::vector<std::string>{"create", "set 64 display", "set 64 system"}));

  EXPECT_EQ(Stdout([&] { result = guard.PreventSleep(); }), "Power request already exists");
  EXPECT_TRUE(result);
  EXPECT_EQ(power.calls.size(), 3u) << "no second request";

  EXPECT_EQ(Stdout([&] { result = guard.AllowSleep(); }), "");
  EXPECT_TRUE(result);
  EXPECT_EQ(power.calls,
            (std::vector<std::string>{"create", "set 64 display", "set 64 system",
                                      "clear 64 display", "clear 64 system", "close 64"}));
  EXPECT_EQ(Stdout([&] { result = guard.AllowSleep(); }), "");
  EXPECT_FALSE(result);
  EXPECT_TRUE(power.open.empty());
}

TEST(SleepGuard, AllowWithoutARequestIsFalseAndSilent) {
  FakePower power;
  SleepGuard guard(power);
  bool result = true;
  EXPECT_EQ(Stdout([&] { result = guard.AllowSleep(); }), "");
  EXPECT_FALSE(result);
  EXPECT_TRUE(power.calls.empty());
}

TEST(SleepGuard, AFailedCreationRecordsNothingAndTheNextCallTriesAgain) {
  FakePower power;
  power.create_ok = false;
  SleepGuard guard(power);
  bool result = true;
  EXPECT_EQ(Stdout([&] { result = guard.PreventSleep(); }), "");
  EXPECT_FALSE(result);
  EXPECT_TRUE(power.open.empty());
  EXPECT_EQ(Stdout([&] { result = guard.PreventSleep(); }), "");
  EXPECT_FALSE(result);
  EXPECT_EQ(power.calls, (std::vector<std::string>{"create", "create"}));
  power.create_ok = true;
  EXPECT_TRUE(guard.PreventSleep());
  EXPECT_EQ(power.open.size(), 1u);
}

// One failed setting: its line, and the request is held (the other keeps
// its part awake). Both failed: both lines, the request closed, nothing held,
// false, and the next call tries again.
TEST(SleepGuard, SetFailuresPrintOneLineEachAndBothFailedHoldNothing) {
  struct Case {
    bool display_ok, system_ok;
    const char* output;
    bool held;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {false,
       true,
       "Failed to set Power request: Display\n",
       true,
       {"create", "set 64 display", "set 64 system"}},
      {true,
       false,
       "Failed to set Power request: System\n",
       true,
       {"create", "set 64 display", "set 64 system"}},
      {false,
       false,
       "Failed to set Power request: Display\nFailed to set Power request: System\n",
       false,
       {"create", "set 64 display", "set 64 system", "close 64"}},
  };
  for (const Case& c : cases) {
    FakePower power;
    power.set_display_ok = c.display_ok;
    power.set_system_ok = c.system_ok;
    SleepGuard guard(power);
    bool result = !c.held;
    EXPECT_EQ(Stdout([&] { result = guard.PreventSleep(); }), c.output);
    EXPECT_EQ(result, c.held) << c.output;
    EXPECT_EQ(power.open.size(), c.held ? 1u : 0u) << c.output;
    EXPECT_EQ(power.calls, c.calls) << c.output;
    power.set_display_ok = power.set_system_ok = true;
    power.calls.clear();
    EXPECT_EQ(Stdout([&] { result = guard.PreventSleep(); }),
              c.held ? "Power request already exists" : "")
        << c.output;
    EXPECT_TRUE(result);
    EXPECT_EQ(power.calls.empty(), c.held) << c.output << ": a new request only when none is held";
  }
}

TEST(SleepGuard, ClearFailuresPrintAndTheCloseDecides) {
  struct Case {
    bool display_ok, system_ok, close_ok;
    const char* output;
    bool result;
  };
  const Case cases[] = {
      {false, true, true, "Failed to clear Power request: Display\n", true},
      {true, false, true, "Failed to clear Power request: System\n", true},
      {false, false, false,
       "Failed to clear Power request: Display\nFailed to clear Power request: System\n", false},
      {true, true, false, "", false},
  };
  for (const Case& c : cases) {
    FakePower power;
    power.clear_display_ok = c.display_ok;
    power.clear_system_ok = c.system_ok;
    power.close_ok = c.close_ok;
    SleepGuard guard(power);
    ASSERT_TRUE(guard.PreventSleep());
    bool result = !c.result;
    EXPECT_EQ(Stdout([&] { result = guard.AllowSleep(); }), c.output);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(power.open.size(), c.close_ok ? 0u : 1u);
    // A request that did not close stays recorded: the next allow closes it.
    power.calls.clear();
    power.close_ok = true;
    EXPECT_EQ(Stdout([&] { result = guard.AllowSleep(); }), c.close_ok ? "" : c.output);
    EXPECT_EQ(result, !c.close_ok);
    EXPECT_EQ(power.calls.empty(), c.close_ok);
    EXPECT_TRUE(power.open.empty());
  }
}

TEST(SleepGuard, TheExistsTextIsFollowedOnTheSameLine) {
  FakePower power;
  SleepGuard guard(power);
  power.set_display_ok = false;
  const std::string out = Stdout([&] {
    ASSERT_TRUE(guard.PreventSleep());
    guard.PreventSleep();
    ASSERT_TRUE(guard.AllowSleep());
    power.create_ok = true;
    power.set_display_ok = false;
    guard.PreventSleep();
  });
  EXPECT_EQ(out,
            "Failed to set Power request: Display\nPower request already existsFailed to set Power "
            "request: Display\n");
}

}  // namespace
}  // namespace qv::desktop
