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

}  // namespace
}  // namespace qv::desktop
