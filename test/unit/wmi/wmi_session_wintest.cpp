// The WMI client against the system's own WMI service (Wine's, in the test run).
#include "wmi/wmi_session_win.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "core/com_diagnostics_win.h"

namespace qv::wmi {
namespace {

// Sessions are bound to their thread's COM state, so each case gets a thread.
void OnFreshThread(const std::function<void()>& body) {
  std::thread thread(body);
  thread.join();
}

TEST(WmiVariant, RealVariantsConvertByTheirWholeType) {
  VARIANT v;
  ::VariantInit(&v);
  v.vt = VT_I2;
  v.iVal = -1;
  WmiValue out = ToWmiValue(v);
  EXPECT_EQ(out.tag, VT_I2);
  EXPECT_EQ(std::get<kShort>(*out.value), -1);

  v.vt = VT_UINT;
  v.uintVal = 4000000000u;
  out = ToWmiValue(v);
  EXPECT_EQ(std::get<kUnsigned>(*out.value), 4000000000u);

  v.vt = VT_UI1;
  v.bVal = 255;
  out = ToWmiValue(v);
  EXPECT_EQ(std::get<kByte>(*out.value), 255u);

  v.vt = VT_BOOL;
  v.boolVal = VARIANT_TRUE;
  out = ToWmiValue(v);
  EXPECT_EQ(out.tag, VT_EMPTY);
  EXPECT_FALSE(out.value);

  v.vt = VT_BSTR;
  v.bstrVal = nullptr;
  out = ToWmiValue(v);
  EXPECT_EQ(out.tag, VT_BSTR);
  EXPECT_EQ(std::get<kText>(*out.value), "");

  v.vt = VT_BSTR;
  v.bstrVal = ::SysAllocString(L"Caf\u00e9");
  out = ToWmiValue(v);
  EXPECT_EQ(std::get<kText>(*out.value), "Caf\xc3\xa9");
  ::VariantClear(&v);

  SAFEARRAY* array = ::SafeArrayCreateVector(VT_BSTR, 0, 1);
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = array;
  out = ToWmiValue(v);
  EXPECT_EQ(out.tag, VT_EMPTY);
  EXPECT_FALSE(out.value);
  ::VariantClear(&v);
}

TEST(WmiSession, ConnectsEachNamespaceAtItsFirstQueryAndBalancesCom) {
  OnFreshThread([] {
    {
      testing::internal::CaptureStdout();
      WmiSession session;
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
      ASSERT_TRUE(session.ready());
      testing::internal::CaptureStdout();
      WmiRow row = session.QueryFirst(u"SELECT Description FROM Win32_processor");
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
      ASSERT_EQ(row.count("Description"), 1u);
      EXPECT_EQ(row["Description"].tag, VT_BSTR);
      EXPECT_FALSE(std::get<kText>(*row["Description"].value).empty());
      // The other namespace connects at its own first query, on the same
      // session (which connects are made is counted from outside the add-on
      // by its tests under Wine, and by the logic's own tests).
      testing::internal::CaptureStdout();
      (void)session.Query(WmiNamespace::RootWmi, u"SELECT InstanceName FROM WmiMonitorID");
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
      EXPECT_TRUE(session.ready());
      EXPECT_FALSE(session.QueryFirst(u"SELECT Caption FROM Win32_OperatingSystem").empty())
          << "both namespaces held at once";
    }
    // Closed: COM is no longer initialised on this thread, so any apartment
    // can be entered again.
    const HRESULT again = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(again, S_OK);
    if (SUCCEEDED(again)) ::CoUninitialize();
  });
}

TEST(WmiSession, AnEmptyResultGivesNoRowsAndAFirstRowWithoutColumns) {
  OnFreshThread([] {
    WmiSession session;
    ASSERT_TRUE(session.ready());
    const std::u16string none = u"SELECT Name FROM Win32_Process WHERE Name = 'no-such-image.exe'";
    EXPECT_TRUE(session.Query(WmiNamespace::RootCimv2, none).empty());
    EXPECT_TRUE(session.QueryFirst(none).empty());
    EXPECT_FALSE(session.Query(WmiNamespace::RootCimv2, u"SELECT Name FROM Win32_Process").empty());
  });
}

TEST(WmiSession, AnInvalidSelectorPrintsOneLine) {
  OnFreshThread([] {
    WmiSession session;
    ASSERT_TRUE(session.ready());
    testing::internal::CaptureStdout();
    const auto rows =
        session.Query(static_cast<WmiNamespace>(2), u"SELECT Name FROM Win32_Process");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Query failed, invalid service: \n");
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(session.ready()) << "an invalid selector empties nothing";
    EXPECT_FALSE(session.QueryFirst(u"SELECT Caption FROM Win32_OperatingSystem").empty());
  });
}

TEST(WmiSession, AFailingQueryPrintsTheStatusAndItsText) {
  OnFreshThread([] {
    WmiSession session;
    ASSERT_TRUE(session.ready());
    testing::internal::CaptureStdout();
    const auto rows = session.Query(WmiNamespace::RootCimv2, u"SELEKT Name FROM Win32_Process");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(rows.empty());
    // WBEM_E_INVALID_QUERY; its text is the system's, or the IDispatch
    // fallback where the system has none (Wine).
    const HRESULT invalid_query = static_cast<HRESULT>(0x80041017);
    EXPECT_EQ(printed, "ExecQuery failed Error code = 0x80041017\n" +
                           core::ComMessageText(invalid_query) + "\n");
  });
}

TEST(WmiSession, OnAMultithreadedThreadItPrintsTwoLinesAndStaysEmpty) {
  OnFreshThread([] {
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
      testing::internal::CaptureStdout();
      WmiSession session;
      std::string printed = testing::internal::GetCapturedStdout();
      EXPECT_FALSE(session.ready());
      EXPECT_EQ(printed, "Failed to initialize COM library. Error code = 0x80010106\n" +
                             core::ComMessageText(RPC_E_CHANGED_MODE) + "\n");
      testing::internal::CaptureStdout();
      EXPECT_TRUE(
          session.Query(WmiNamespace::RootCimv2, u"SELECT Name FROM Win32_Process").empty());
      EXPECT_TRUE(
          session.Query(WmiNamespace::RootWmi, u"SELECT InstanceName FROM WmiMonitorID").empty());
      EXPECT_TRUE(session.QueryFirst(u"SELECT Caption FROM Win32_OperatingSystem").empty());
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "an empty session queries silently";
    }
    // The session did not balance a CoInitializeEx it never made: this
    // thread's own initialisation is still in place.
    EXPECT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    ::CoUninitialize();
    ::CoUninitialize();
  });
}

}  // namespace
}  // namespace qv::wmi

namespace qv::wmi {
namespace {

// An enumerator whose provider never answers: each wait runs its whole time
// out. An unbounded wait is refused at once, so that the test fails rather
// than hangs.
class SilentEnumerator : public IEnumWbemClassObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Next(LONG timeout, ULONG, IWbemClassObject**,
                                 ULONG* returned) override {
    timeouts.push_back(timeout);
    *returned = 0;
    if (timeout == static_cast<LONG>(WBEM_INFINITE)) return E_FAIL;
    ::Sleep(static_cast<DWORD>(timeout));
    return WBEM_S_TIMEDOUT;
  }
  HRESULT STDMETHODCALLTYPE NextAsync(ULONG, IWbemObjectSink*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Skip(LONG, ULONG) override { return E_NOTIMPL; }

  std::vector<LONG> timeouts;
};

TEST(WmiReadRows, AProviderThatNeverAnswersIsLeftAtTheDeadline) {
  SilentEnumerator enumerator;
  constexpr uint32_t kBudgetMs = 400;
  const ULONGLONG start = ::GetTickCount64();
  const Deadline deadline(SteadyClock(), kBudgetMs);
  const std::vector<WmiRow> rows = ReadRows(&enumerator, deadline);
  const ULONGLONG waited = ::GetTickCount64() - start;
  EXPECT_TRUE(rows.empty());
  ASSERT_FALSE(enumerator.timeouts.empty());
  for (LONG t : enumerator.timeouts) {
    EXPECT_GT(t, 0) << "every wait is bounded";
    EXPECT_LE(t, static_cast<LONG>(kBudgetMs));
  }
  EXPECT_GE(waited + 20, kBudgetMs) << "the provider was given its time";
  EXPECT_LT(waited, kBudgetMs + 2000) << "and no more";
}

}  // namespace
}  // namespace qv::wmi

namespace qv::wmi {
namespace {

// A synchronous call's session claims as its thread does: the most urgent
// claim on the process's main thread (this test's), the next on any other,
// and a request's own claim on a thread collecting that request. (How the
// claims go in turn is the turn queue's own test.)
TEST(WmiSessionTurns, EachCallerClaimsAsItsThreadDoes) {
  struct Case {
    const char* what;
    bool main_thread;
    bool in_request;
    TurnClaim claim;
  };
  const Case cases[] = {
      {"the main thread", true, false, TurnClaim::kMainThreadCall},
      {"another thread", false, false, TurnClaim::kCall},
      {"a thread collecting a request", false, true, TurnClaim::kRequest},
  };
  for (const Case& c : cases) {
    std::optional<TurnClaim> claim;
    const auto body = [&] {
      std::optional<RequestScope> scope;
      if (c.in_request) scope.emplace(std::chrono::steady_clock::now());
      claim = CallersClaim();
    };
    if (c.main_thread) {
      body();
    } else {
      OnFreshThread(body);
    }
    EXPECT_EQ(claim, c.claim) << c.what;
  }
}

}  // namespace
}  // namespace qv::wmi
