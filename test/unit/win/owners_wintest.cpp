// The owners themselves: the template with a close that counts (what it
// closes, and when), and the handle kinds with real kernel objects, whose end
// the system shows (a named event's name goes with its last handle, a file
// opened for deletion on close goes with its handle).
#include "win/owners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::win {
namespace {

std::vector<int> g_closed;
void RecordClose(int value) noexcept { g_closed.push_back(value); }

// An owner of ints whose "none" is -1, and one whose "none" is -1 or 0, as
// unique_hfile's is INVALID_HANDLE_VALUE or null.
using counted = unique_any<int, RecordClose, -1>;
using counted_two_empties = unique_any<int, RecordClose, -1, 0>;

class CountedOwner : public ::testing::Test {
 protected:
  void SetUp() override { g_closed.clear(); }
};

TEST_F(CountedOwner, AnEmptyOwnerHoldsItsFirstEmptyValueAndClosesNothing) {
  {
    counted none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none.get(), -1);
    EXPECT_EQ(none.release(), -1);
    none.reset();
    counted_two_empties none_of_two;
    EXPECT_EQ(none_of_two.get(), -1);
  }
  EXPECT_TRUE(g_closed.empty());
}

TEST_F(CountedOwner, ResetClosesTheOldValueOnceAndDestructionTheLast) {
  {
    counted owner(7);
    EXPECT_TRUE(owner);
    owner.reset(8);
    EXPECT_EQ(g_closed, std::vector<int>{7});
    EXPECT_EQ(owner.get(), 8);
    owner.reset();
    EXPECT_EQ(g_closed, (std::vector<int>{7, 8}));
    EXPECT_FALSE(owner);
    owner.reset(9);
  }
  EXPECT_EQ(g_closed, (std::vector<int>{7, 8, 9}));
}

TEST_F(CountedOwner, ReleaseHandsTheValueOnWithoutClosingIt) {
  {
    counted owner(5);
    EXPECT_EQ(owner.release(), 5);
    EXPECT_FALSE(owner);
    EXPECT_EQ(owner.get(), -1);
  }
  EXPECT_TRUE(g_closed.empty());
}

TEST_F(CountedOwner, MoveTransfersTheValueAndClosesOnlyWhatItReplaces) {
  counted first(1);
  counted second(std::move(first));
  EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  EXPECT_EQ(second.get(), 1);
  counted third(3);
  third = std::move(second);
  EXPECT_EQ(g_closed, std::vector<int>{3});
  EXPECT_EQ(third.get(), 1);
  EXPECT_FALSE(second);  // NOLINT(bugprone-use-after-move)
  counted& alias = third;
  third = std::move(alias);
  EXPECT_EQ(third.get(), 1);
  EXPECT_EQ(g_closed, std::vector<int>{3});
}

TEST_F(CountedOwner, SwapExchangesValuesWithoutClosing) {
  counted a(1);
  counted b(2);
  swap(a, b);
  EXPECT_EQ(a.get(), 2);
  EXPECT_EQ(b.get(), 1);
  counted empty;
  a.swap(empty);
  EXPECT_FALSE(a);
  EXPECT_EQ(empty.get(), 2);
  EXPECT_TRUE(g_closed.empty());
}

TEST_F(CountedOwner, PutClosesTheCurrentValueAndTakesWhatIsWritten) {
  counted owner(4);
  int* slot = owner.put();
  EXPECT_EQ(g_closed, std::vector<int>{4});
  EXPECT_EQ(*slot, -1);
  *slot = 6;
  EXPECT_EQ(owner.get(), 6);
}

TEST_F(CountedOwner, EveryEmptyValueIsNeverClosed) {
  struct Case {
    int value;
    bool held;
  };
  for (const Case& c : {Case{-1, false}, Case{0, false}, Case{1, true}, Case{-2, true}}) {
    g_closed.clear();
    {
      counted_two_empties owner(c.value);
      EXPECT_EQ(static_cast<bool>(owner), c.held) << c.value;
    }
    EXPECT_EQ(g_closed.size(), c.held ? 1u : 0u) << c.value;
  }
  // With one empty value, 0 is a value like any other.
  g_closed.clear();
  { counted zero(0); }
  EXPECT_EQ(g_closed, std::vector<int>{0});
}

// The empty values of the handle kinds.
TEST(HandleOwners, EachKindKeepsItsOwnEmptyValues) {
  EXPECT_EQ(unique_handle().get(), nullptr);
  EXPECT_FALSE(unique_handle(nullptr));
  EXPECT_EQ(unique_hfile().get(), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(unique_hfile(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(unique_hfile(nullptr));
  unique_hfile file;
  EXPECT_EQ(file.release(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(unique_nt_handle().get(), nullptr);
  EXPECT_EQ(unique_hhook().get(), nullptr);
  EXPECT_EQ(unique_thread_timer().get(), 0u);
}

// CloseHandle(null) fails and says so in the thread's last error: an owner
// that closed its "none" would leave ERROR_INVALID_HANDLE behind.
TEST(HandleOwners, NullIsNeverClosed) {
  ::SetLastError(ERROR_SUCCESS);
  { unique_handle handle(nullptr); }
  { unique_hfile file(nullptr); }
  { unique_hfile file(INVALID_HANDLE_VALUE); }
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

// A named event exists while a handle to it is open.
std::wstring EventName(const char* test) {
  return L"qv-owner-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::wstring(test, test + std::char_traits<char>::length(test));
}
bool EventExists(const std::wstring& name) {
  unique_handle opened(::OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
  return static_cast<bool>(opened);
}

TEST(HandleOwners, AnEventLivesAsLongAsItsOwnerHoldsIt) {
  const std::wstring name = EventName("reset");
  unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
  ASSERT_TRUE(event);
  EXPECT_TRUE(EventExists(name));
  unique_handle moved(std::move(event));
  EXPECT_FALSE(event);  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(EventExists(name));
  moved.reset();
  EXPECT_FALSE(EventExists(name));
}

TEST(HandleOwners, AReleasedEventStaysOpenUntilItsNewOwnerCloses) {
  const std::wstring name = EventName("release");
  HANDLE raw = nullptr;
  {
    unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
    ASSERT_TRUE(event);
    raw = event.release();
  }
  EXPECT_TRUE(EventExists(name));
  unique_handle adopted(raw);
  EXPECT_TRUE(EventExists(name));
  adopted.reset();
  EXPECT_FALSE(EventExists(name));
}

// NtClose, which the native-handle owner resolves at run time, closes any
// kernel handle: the owner's end is the event's.
TEST(HandleOwners, ANativeHandleOwnerClosesThroughNtdll) {
  const std::wstring name = EventName("native");
  unique_nt_handle event(::CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
  ASSERT_TRUE(event);
  EXPECT_TRUE(EventExists(name));
  event.reset();
  EXPECT_FALSE(EventExists(name));
}

// A temporary file opened for deletion on close: there while its handle is.
struct DeletedOnClose {
  DeletedOnClose() {
    wchar_t dir[MAX_PATH] = {};
    if (::GetTempPathW(MAX_PATH, dir) == 0) return;
    path =
        std::wstring(dir) + L"qv-owner-test-" + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
  }
  HANDLE Open() const {
    return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  }
  bool Exists() const { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  std::wstring path;
};

TEST(HandleOwners, AFileLivesAsLongAsItsOwnerHoldsIt) {
  const DeletedOnClose temp;
  ASSERT_FALSE(temp.path.empty());
  unique_hfile file(temp.Open());
  ASSERT_TRUE(file);
  EXPECT_TRUE(temp.Exists());
  unique_hfile other;
  other = std::move(file);
  EXPECT_FALSE(file);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(file.get(), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(temp.Exists());
  other.reset();
  EXPECT_FALSE(temp.Exists());
  EXPECT_EQ(other.get(), INVALID_HANDLE_VALUE);
}

TEST(HandleOwners, AFailedOpenLeavesAnEmptyFileOwner) {
  unique_hfile file(::CreateFileW(L"Z:\\qv-no-such-folder\\qv-no-such-file", GENERIC_READ, 0,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(file);
}

}  // namespace
}  // namespace qv::win
