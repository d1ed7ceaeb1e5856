#include "desktop/focus.h"

#include <gtest/gtest.h>

#include "system/fake_processes.h"

namespace qv::desktop {
namespace {

using system::testing::FakeProcesses;

TEST(FocusReport, WindowGoneProcessGoneOrNamed) {
  FakeProcesses api;
  api.SetImagePath(40, u"C:\\Windows\\notepad.exe");
  const std::u16string window_gone(kWindowNoLongerAvailable);
  const std::u16string process_gone(system::kProcessNoLongerAvailable);

  system::ProcessImage report = FocusReport(api, WindowOwner{0, 40});
  EXPECT_EQ(report.processName, window_gone);
  EXPECT_EQ(report.executablePath, window_gone);

  report = FocusReport(api, WindowOwner{7, 41});
  EXPECT_EQ(report.processName, process_gone);
  EXPECT_EQ(report.executablePath, process_gone);

  report = FocusReport(api, WindowOwner{7, 40});
  EXPECT_EQ(report.processName, u"notepad.exe");
  EXPECT_EQ(report.executablePath, u"C:\\Windows\\notepad.exe");
}

// Wine ignores the skip flag and reports the add-on's own windows too, so
// the request itself is where the rule shows: the foreground event alone,
// out of context, skipping this process and nothing narrower.
TEST(ForegroundHook, AsksForTheForegroundEventOutOfContextSkippingThisProcess) {
  using R = ForegroundHookRequest;
  EXPECT_EQ(kForegroundHook.event_min, R::kEventSystemForeground);
  EXPECT_EQ(kForegroundHook.event_max, R::kEventSystemForeground);
  EXPECT_EQ(kForegroundHook.flags & R::kSkipOwnProcess, R::kSkipOwnProcess);
  EXPECT_EQ(kForegroundHook.flags & (R::kInContext | R::kSkipOwnThread), 0u);
}

}  // namespace
}  // namespace qv::desktop
