// Every WQL text the raw-data collectors send, put to the system's WMI
// service in its namespace: the service must accept it (ExecQuery succeeds, so
// the session prints nothing, and the enumeration ends at the end of the set,
// WBEM_S_FALSE, not with a failure), which tells a misspelt class or a query
// sent to the wrong namespace apart from a class that merely has no rows here.
#include "sysinfo/queries.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "win/owners.h"
#include "win/wide.h"
#include "wmi/wmi_session_win.h"
#include "wmi/wql.h"

namespace qv::sysinfo {
namespace {

// Whether the service accepted one query: nothing printed and the
// enumeration ended at the end of the set. On a thread of its own.
::testing::AssertionResult Accepted(wmi::WmiNamespace ns, const char16_t* wql) {
  std::string printed;
  bool connected = false;
  HRESULT end = E_UNEXPECTED;
  std::thread([&] {
    wmi::WmiSession session;
    connected = session.connected();
    testing::internal::CaptureStdout();
    (void)session.Query(ns, wql, &end);
    printed = testing::internal::GetCapturedStdout();
  }).join();
  if (!connected) return ::testing::AssertionFailure() << "no session";
  if (!printed.empty() || end != WBEM_S_FALSE) {
    return ::testing::AssertionFailure()
           << "refused, end status 0x" << std::hex << static_cast<unsigned long>(end)
           << ", printed \"" << printed << "\"";
  }
  return ::testing::AssertionSuccess();
}

TEST(RawDataQueries, TheWmiServiceAcceptsEveryText) {
  for (const RawDataQuery& query : kRawDataQueries) {
    EXPECT_TRUE(Accepted(query.ns, query.wql)) << Utf16ToUtf8(query.wql);
  }
}

// The service's own class lookup, in the query's namespace: the class and
// every column the query names must exist there. Wine's WMI lacks some classes
// and columns that Windows has (no battery or monitor classes, no
// Win32_Process.ExecutablePath, no Win32_NetworkAdapter.NetConnectionID); under
// Wine those are listed and the case is skipped, on Windows they fail.
std::vector<std::string> MissingFromSchema(const RawDataQuery& query) {
  std::vector<std::string> missing;
  const auto select = wmi::ParseWqlSelect(query.wql);
  if (!select) return {"unparsed query"};
  std::thread([&] {
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return;
    {
      win::com_ptr<IWbemLocator> locator;
      win::com_ptr<IWbemServices> services;
      win::unique_bstr ns(
          ::SysAllocString(query.ns == wmi::WmiNamespace::RootWmi ? L"ROOT\\WMI" : L"ROOT\\CIMV2"));
      win::unique_bstr name(::SysAllocString(win::Wide(select->class_name)));
      win::com_ptr<IWbemClassObject> object;
      if (FAILED(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWbemLocator, locator.put_void())) ||
          FAILED(locator->ConnectServer(ns.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                        services.put()))) {
        missing.push_back("no connection");
      } else if (FAILED(services->GetObject(name.get(), 0, nullptr, object.put(), nullptr)) ||
                 !object) {
        missing.push_back("class " + Utf16ToUtf8(select->class_name));
      } else {
        for (const std::u16string& column : select->columns) {
          win::unique_bstr property(::SysAllocString(win::Wide(column)));
          win::unique_variant value;
          if (FAILED(object->Get(property.get(), 0, value.put(), nullptr, nullptr)))
            missing.push_back(Utf16ToUtf8(select->class_name) + "." + Utf16ToUtf8(column));
        }
      }
    }
    ::CoUninitialize();
  }).join();
  return missing;
}

bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(RawDataQueries, TheServiceKnowsEveryClassInItsNamespaceAndEveryColumn) {
  std::string gaps;
  for (const RawDataQuery& query : kRawDataQueries) {
    for (const std::string& missing : MissingFromSchema(query)) gaps += " " + missing + ";";
  }
  if (!gaps.empty() && UnderWine()) GTEST_SKIP() << "Wine's WMI lacks:" << gaps;
  EXPECT_EQ(gaps, "");
}

// The lookup above can fail: a class asked of the other namespace is not
// found there (Win32_Process is one that Wine has).
TEST(RawDataQueries, TheClassLookupRefusesTheWrongNamespace) {
  const RawDataQuery swapped{wmi::WmiNamespace::RootWmi, kProcessesQuery.wql};
  const std::vector<std::string> missing = MissingFromSchema(swapped);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing.front(), "class Win32_Process");
}

}  // namespace
}  // namespace qv::sysinfo
