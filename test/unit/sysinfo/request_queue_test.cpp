#include "sysinfo/request_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace qv::sysinfo {
namespace {

TEST(RequestQueue, ServesJobsInOrderUntilStopped) {
  RequestQueue queue;
  EXPECT_FALSE(queue.Resume()) << "nobody serves yet: a thread is to be started";
  std::vector<int> ran;
  for (int i = 0; i < 3; ++i) queue.Push([&ran, i] { ran.push_back(i); });
  std::thread server([&] {
    while (std::optional<RequestJob> job = queue.Next()) (*job)();
  });
  // Queued last, the stop ends the serving once the three have run.
  queue.Push([&] { queue.Stop(); });
  server.join();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST(RequestQueue, StopDropsWhatIsQueuedAndEndsTheServing) {
  RequestQueue queue;
  ASSERT_FALSE(queue.Resume());
  auto counter = std::make_shared<int>(0);
  queue.Push([counter] { ++*counter; });
  queue.Stop();
  EXPECT_FALSE(queue.Next().has_value());
  EXPECT_EQ(counter.use_count(), 1) << "the queued job was dropped, not run";
  EXPECT_EQ(*counter, 0);
  EXPECT_FALSE(queue.Resume()) << "the serving ended: a new thread is to serve";
}

TEST(RequestQueue, AResumeBeforeTheThreadSawTheStopKeepsItServing) {
  RequestQueue queue;
  ASSERT_FALSE(queue.Resume());
  queue.Stop();
  EXPECT_TRUE(queue.Resume()) << "the thread still serves";
  int ran = 0;
  queue.Push([&] { ++ran; });
  std::optional<RequestJob> job = queue.Next();
  ASSERT_TRUE(job.has_value()) << "the stop was taken back";
  (*job)();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace qv::sysinfo
