// Checks of WQL texts against the system's WMI service, shared by the
// Windows unit tests of every subsystem that sends queries: the service
// accepts a text (ExecQuery succeeds, nothing is printed, the enumeration ends
// at the end of the set, WBEM_S_FALSE), and knows its class in its namespace
// and every column it names (the service's own class lookup). Each runs on a
// thread of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "win/owners.h"
#include "win/wide.h"
#include "wmi/wmi_session_win.h"
#include "wmi/wql.h"

namespace qv::wmi::testing {

// Whether the service accepted one query: nothing printed and the
// enumeration ended at the end of the set. On a thread of its own.
inline ::testing::AssertionResult Accepted(WmiNamespace ns, const char16_t* wql) {
  std::string printed;
  bool connected = false;
  HRESULT end = E_UNEXPECTED;
  std::thread([&] {
    WmiSession session;
    connected = session.ready();
    ::testing::internal::CaptureStdout();
    (void)session.Query(ns, wql, &end);
    printed = ::testing::internal::GetCapturedStdout();
  }).join();
  if (!connected) return ::testing::AssertionFailure() << "no session";
  if (!printed.empty() || end != WBEM_S_FALSE) {
    return ::testing::AssertionFailure()
           << "refused, end status 0x" << std::hex << static_cast<unsigned long>(end)
           << ", printed \"" << printed << "\"";
  }
  return ::testing::AssertionSuccess();
}

// The service's own class lookup, in the query's namespace: the class and
// every column the query names must exist there. What is missing, as
// "class X" or "X.column".
inline std::vector<std::string> MissingFromSchema(WmiNamespace ns, const char16_t* wql) {
  std::vector<std::string> missing;
  const auto select = ParseWqlSelect(wql);
  if (!select) return {"unparsed query"};
  std::thread([&] {
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return;
    {
      win::com_ptr<IWbemLocator> locator;
      win::com_ptr<IWbemServices> services;
      win::unique_bstr resource(
          ::SysAllocString(ns == WmiNamespace::RootWmi ? L"ROOT\\WMI" : L"ROOT\\CIMV2"));
      win::unique_bstr name(::SysAllocString(win::Wide(select->class_name)));
      win::com_ptr<IWbemClassObject> object;
      if (FAILED(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWbemLocator, locator.put_void())) ||
          FAILED(locator->ConnectServer(resource.get(), nullptr, nullptr, nullptr, 0, nullptr,
                                        nullptr, services.put()))) {
        missing.push_back("no connection");
      } else if (FAILED(services->GetObject(name.get(), 0, nullptr, object.put(), nullptr)) ||
                 !object) {
        missing.push_back("class " + core::Utf16ToUtf8(select->class_name));
      } else {
        for (const std::u16string& column : select->columns) {
          win::unique_bstr property(::SysAllocString(win::Wide(column)));
          win::unique_variant value;
          if (FAILED(object->Get(property.get(), 0, value.put(), nullptr, nullptr)))
            missing.push_back(core::Utf16ToUtf8(select->class_name) + "." +
                              core::Utf16ToUtf8(column));
        }
      }
    }
    ::CoUninitialize();
  }).join();
  return missing;
}

// Whether this runs under Wine, whose WMI lacks some classes and columns.
inline bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace qv::wmi::testing
