// Every WQL text the raw-data collectors send, put to the system's WMI
// service in its namespace: the service must accept it (ExecQuery succeeds, so
// the session prints nothing, and the enumeration ends at the end of the set,
// WBEM_S_FALSE, not with a failure), which tells a misspelt class or a query
// sent to the wrong namespace apart from a class that merely has no rows here.
#include "sysinfo/queries.h"

#include "sysinfo/all_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "win/owners.h"
#include "win/wide.h"
#include "wmi/service_checks_win.h"
#include "wmi/wmi_session_win.h"
#include "wmi/wql.h"

namespace qv::sysinfo {
namespace {

using wmi::testing::Accepted;
using wmi::testing::MissingFromSchema;
using wmi::testing::UnderWine;

TEST(RawDataQueries, TheWmiServiceAcceptsEveryText) {
  for (const RawDataQuery& query : testing::kRawDataQueries) {
    EXPECT_TRUE(Accepted(query.ns, query.wql)) << core::Utf16ToUtf8(query.wql);
  }
}

// Wine's WMI lacks some classes and columns that Windows has (no battery or
// monitor classes, no Win32_Process.ExecutablePath, no
// Win32_NetworkAdapter.NetConnectionID); under Wine those are listed and the
// case is skipped, on Windows they fail.
TEST(RawDataQueries, TheServiceKnowsEveryClassInItsNamespaceAndEveryColumn) {
  std::string gaps;
  for (const RawDataQuery& query : testing::kRawDataQueries) {
    for (const std::string& missing : MissingFromSchema(query.ns, query.wql))
      gaps += " " + missing + ";";
  }
  if (!gaps.empty() && UnderWine()) GTEST_SKIP() << "Wine's WMI lacks:" << gaps;
  EXPECT_EQ(gaps, "");
}

// The lookup above can fail: a class asked of the other namespace is not
// found there (Win32_Process is one that Wine has).
TEST(RawDataQueries, TheClassLookupRefusesTheWrongNamespace) {
  const RawDataQuery swapped{wmi::WmiNamespace::RootWmi, kProcessesQuery.wql};
  const std::vector<std::string> missing = MissingFromSchema(swapped.ns, swapped.wql);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing.front(), "class Win32_Process");
}

}  // namespace
}  // namespace qv::sysinfo
