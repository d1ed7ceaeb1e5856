#include "core/owner_thread.h"

#include <gtest/gtest.h>

namespace qv::core {
namespace {

constexpr uint32_t kSelf = 40;
constexpr uint32_t kOther = 41;

struct InitialThreadCase {
  const char* what;
  std::vector<ThreadRecord> threads;
  uint32_t expected;
};

TEST(OwnershipByLoop, TheEnvironmentRunningTheDefaultLoop) {
  int default_loop = 0, worker_loop = 0;
  const struct {
    const char* what;
    const void* environment_loop;
    const void* default_loop;
    LoopOwnership expected;
  } cases[] = {
      {"the default loop's environment", &default_loop, &default_loop, LoopOwnership::kOwner},
      {"a Worker's loop", &worker_loop, &default_loop, LoopOwnership::kNotOwner},
      {"a loop that could not be read", nullptr, &default_loop, LoopOwnership::kNotOwner},
      {"no default loop exported", &default_loop, nullptr, LoopOwnership::kUnknown},
      {"neither known", nullptr, nullptr, LoopOwnership::kUnknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OwnershipByLoop(c.environment_loop, c.default_loop), c.expected) << c.what;
  }
}

TEST(InitialThreadOf, PicksTheFirstCreatedThreadOfThisProcess) {
  const InitialThreadCase cases[] = {
      {"no threads", {}, 0},
      {"only another process's threads", {{7, kOther, 100}, {8, kOther, 50}}, 0},
      {"one thread", {{7, kSelf, 100}}, 7},
      {"earliest time wins over list order",
       {{7, kSelf, 300}, {9, kSelf, 100}, {8, kSelf, 200}},
       9},
      {"another process's earlier thread is not ours", {{5, kOther, 1}, {9, kSelf, 100}}, 9},
      {"equal times: the one listed first", {{12, kSelf, 100}, {3, kSelf, 100}}, 12},
      {"an unknown time loses to a known one", {{7, kSelf, 0}, {9, kSelf, 100}}, 9},
      {"no time known: the one listed first", {{7, kSelf, 0}, {9, kSelf, 0}}, 7},
      {"thread id 0 is no thread", {{0, kSelf, 1}, {9, kSelf, 100}}, 9},
  };
  for (const InitialThreadCase& c : cases) {
    EXPECT_EQ(InitialThreadOf(kSelf, c.threads), c.expected) << c.what;
  }
}

TEST(MainThreadOnlyMessage, NamesTheExportAndTheMainThread) {
  const std::string message = MainThreadOnlyMessage("lockShortcutKeys");
  EXPECT_EQ(message.rfind("lockShortcutKeys()", 0), 0u) << message;
  EXPECT_NE(message.find("call it from the main thread"), std::string::npos) << message;
  EXPECT_STREQ(kMainThreadOnlyCode, "ERR_QUORVANE_MAIN_THREAD_ONLY");
}

}  // namespace
}  // namespace qv::core
