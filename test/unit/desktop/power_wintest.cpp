// The power request types the system is asked for. Wine has no power
// requests (PowerCreateRequest fails), so no add-on test can tell a display
// request from a system one: the mapping is pinned here against the SDK's
// values, which Windows documents (PowerRequestDisplayRequired = 0,
// PowerRequestSystemRequired = 1).
#include "desktop/power_win.h"

#include <gtest/gtest.h>

namespace qv::desktop {
namespace {

TEST(PowerRequestTypeOf, DisplayAndSystemKindsAskForTheirOwnTypes) {
  EXPECT_EQ(PowerRequestTypeOf(PowerApi::Kind::DisplayRequired), PowerRequestDisplayRequired);
  EXPECT_EQ(PowerRequestTypeOf(PowerApi::Kind::SystemRequired), PowerRequestSystemRequired);
  EXPECT_EQ(static_cast<int>(PowerRequestDisplayRequired), 0);
  EXPECT_EQ(static_cast<int>(PowerRequestSystemRequired), 1);
}

// The calls are looked up at run time; a creation that fails must have
// reached the system (Wine's answers ERROR_CALL_NOT_IMPLEMENTED), not stopped
// at a function that was not found.
TEST(SystemPower, CreationReachesTheSystemsCall) {
  constexpr DWORD kUntouched = 0x20000000;  // an application's own error code
  PowerApi::Request request = PowerApi::kNoRequest;
  // The first creation resolves the calls, whose lookup sets errors of its own.
  if (SystemPower().Create(u"power owner test", request)) {
    EXPECT_TRUE(SystemPower().Close(request));
  }
  ::SetLastError(kUntouched);
  if (SystemPower().Create(u"power owner test", request)) {
    EXPECT_TRUE(SystemPower().Set(request, PowerApi::Kind::SystemRequired));
    EXPECT_TRUE(SystemPower().Clear(request, PowerApi::Kind::SystemRequired));
    EXPECT_TRUE(SystemPower().Close(request));
    return;
  }
  EXPECT_NE(::GetLastError(), kUntouched) << "PowerCreateRequest was not called";
}

}  // namespace
}  // namespace qv::desktop
