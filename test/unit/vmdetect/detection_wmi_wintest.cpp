// The WQL texts detectVM sends, against this machine's WMI service.
#include <gtest/gtest.h>

#include <objbase.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "core/com_diagnostics_win.h"
#include "wmi/wmi_turns.h"

#include "core/text.h"
#include "vmdetect/detection_wmi_win.h"
#include "wmi/service_checks_win.h"

namespace qv::vmdetect {
namespace {

using wmi::testing::Accepted;
using wmi::testing::MissingFromSchema;
using wmi::testing::UnderWine;

constexpr const char16_t* kDetectionQueries[] = {kQemuDiskQuery, kBiosVersionQuery,
                                                 kPnpDeviceQuery};

TEST(DetectionWql, TheWmiServiceAcceptsEveryText) {
  for (const char16_t* wql : kDetectionQueries)
    EXPECT_TRUE(Accepted(wmi::WmiNamespace::RootCimv2, wql)) << core::Utf16ToUtf8(wql);
}

// Wine's WMI answers an unknown class with no rows rather than an error, so
// the class lookup tells a misspelt class apart there. Wine 8's Win32_BIOS
// has no BIOSVersion; under Wine that one gap is allowed, on Windows none is.
TEST(DetectionWql, TheServiceKnowsEveryClassAndColumn) {
  for (const char16_t* wql : kDetectionQueries) {
    std::vector<std::string> missing = MissingFromSchema(wmi::WmiNamespace::RootCimv2, wql);
    if (UnderWine() && missing == std::vector<std::string>{"Win32_Bios.BIOSVersion"}) continue;
    EXPECT_TRUE(missing.empty()) << core::Utf16ToUtf8(wql) << ": "
                                 << (missing.empty() ? "" : missing[0]);
  }
  // The lookup can fail: a misspelt class or column is not known.
  EXPECT_EQ(MissingFromSchema(wmi::WmiNamespace::RootCimv2, u"SELECT DeviceID FROM Win32_PnPEntit"),
            std::vector<std::string>{"class Win32_PnPEntit"});
  EXPECT_EQ(
      MissingFromSchema(wmi::WmiNamespace::RootCimv2, u"SELECT DeviceId2 FROM Win32_PnPEntity"),
      std::vector<std::string>{"Win32_PnPEntity.DeviceId2"});
}

TEST(DetectionWql, TheTextsAsTheyAreSent) {
  // What the service accepts but would answer differently (a pattern, a column).
  EXPECT_EQ(std::u16string(kQemuDiskQuery),
            u"SELECT Model, DeviceID FROM Win32_DiskDrive WHERE Model LIKE '%QEMU%'");
  EXPECT_EQ(std::u16string(kBiosVersionQuery),
            u"SELECT BIOSVersion, SMBIOSBIOSVersion FROM Win32_Bios");
  EXPECT_EQ(std::u16string(kPnpDeviceQuery), u"SELECT DeviceID FROM Win32_PnPEntity");
}

// The two lines of one failed opening, `times` over.
std::string Pairs(const std::string& message, HRESULT status, int times) {
  char code[16];
  std::snprintf(code, sizeof code, "%lx", static_cast<unsigned long>(status));
  std::string out;
  for (int i = 0; i < times; ++i)
    out += message + code + "\n" + core::ComMessageText(status) + "\n";
  return out;
}

// A failed opening is not kept: each of the three queries opens its own
// session and reports its own failure.
TEST(DetectionWmi, OnAMultithreadedThreadEachQueryOpensAndReportsItsOwn) {
  std::thread([] {
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
      DetectionWmi wmi;
      ::testing::internal::CaptureStdout();
      EXPECT_TRUE(wmi.PnpDeviceIds().empty());
      EXPECT_TRUE(wmi.QemuDiskDrives().empty());
      EXPECT_TRUE(wmi.BiosVersions().empty());
      EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                Pairs("Failed to initialize COM library. Error code = 0x", RPC_E_CHANGED_MODE, 3));
    }
    ::CoUninitialize();
  }).join();
}

// A missed turn says so once, as a locator that timed out, and the call's
// other queries do not claim the turn again.
TEST(DetectionWmi, AMissedTurnReportsOnceAndEndsTheCallsQueries) {
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  bool release = false;
  std::thread holder([&] {
    wmi::TurnQueue::Turn turn =
        wmi::SessionTurns().Take(wmi::TurnClaim::kRequest, std::chrono::steady_clock::now());
    std::unique_lock<std::mutex> lock(mutex);
    holding = turn.held();
    changed.notify_all();
    // Bounded, so that a failing case cannot hang the run.
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return holding; }));
  }
  // This runs on the process's first thread: the main-thread claim.
  DetectionWmi wmi;
  ::testing::internal::CaptureStdout();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(wmi.PnpDeviceIds().empty());
  EXPECT_TRUE(wmi.QemuDiskDrives().empty());
  EXPECT_TRUE(wmi.BiosVersions().empty());
  const auto waited = std::chrono::steady_clock::now() - start;
  const std::string printed = ::testing::internal::GetCapturedStdout();
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
    changed.notify_all();
  }
  holder.join();
  EXPECT_EQ(printed, Pairs("Failed to create IWbemLocator object. Err code = 0x",
                           HRESULT_FROM_WIN32(ERROR_TIMEOUT), 1));
  EXPECT_GE(waited, std::chrono::milliseconds(wmi::TurnWaitMs(wmi::TurnClaim::kMainThreadCall)));
  EXPECT_LT(waited, std::chrono::milliseconds(2 * wmi::TurnWaitMs(wmi::TurnClaim::kMainThreadCall)))
      << "one claim, not one per query";
}

}  // namespace
}  // namespace qv::vmdetect
