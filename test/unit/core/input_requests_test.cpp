#include "core/input_requests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace qv::core {
namespace {

using namespace std::chrono_literals;

// A hook as the input thread holds it; touched on the serving thread only.
class FakeHook final : public InputThreadClient {
 public:
  bool Holds() const override { return held; }
  void Release() override {
    held = false;
    ++releases;
  }
  bool held = false;
  int releases = 0;
};

// Installs fresh (pending) then commits, like the keyboard and mouse locks.
InputTask Install(FakeHook& hook, std::vector<std::string>& log, bool succeeds = true) {
  InputTask task;
  task.client = &hook;
  task.apply = [&log, succeeds] {
    log.push_back("apply");
    return succeeds;
  };
  task.commit = [&hook, &log] {
    hook.held = true;
    log.push_back("commit");
  };
  task.undo = [&log] { log.push_back("undo"); };
  return task;
}

InputTask Remove(FakeHook& hook) {
  InputTask task;
  task.client = &hook;
  task.apply = [&hook] {
    if (!hook.held) return false;
    hook.held = false;
    return true;
  };
  return task;
}

std::chrono::steady_clock::time_point In(std::chrono::milliseconds d) {
  return std::chrono::steady_clock::now() + d;
}

TEST(InputRequestQueue, AnswersEachRequestWithItsResultAndWhetherAnythingIsHeld) {
  InputRequestQueue queue;
  FakeHook keys;
  FakeHook mouse;
  std::vector<std::string> log;

  auto lock = queue.Submit(Install(keys, log));
  auto confine = queue.Submit(Install(mouse, log));
  std::thread([&] { queue.Serve(); }).join();
  ASSERT_EQ(queue.Await(lock, In(1s)).value().done, true);
  EXPECT_TRUE(queue.Await(confine, In(1s)).value().anything_held);

  auto unlock = queue.Submit(Remove(keys));
  std::thread([&] { queue.Serve(); }).join();
  const InputAnswer after_unlock = queue.Await(unlock, In(1s)).value();
  EXPECT_TRUE(after_unlock.done);
  EXPECT_TRUE(after_unlock.anything_held) << "the mouse hook is still held";

  auto release = queue.Submit(Remove(mouse));
  auto again = queue.Submit(Remove(mouse));
  std::thread([&] { queue.Serve(); }).join();
  EXPECT_EQ(queue.Await(release, In(1s)).value().anything_held, false);
  EXPECT_EQ(queue.Await(again, In(1s)).value().done, false) << "nothing left to remove";
  EXPECT_EQ(log, (std::vector<std::string>{"apply", "commit", "apply", "commit"}));
}

TEST(InputRequestQueue, RefusedInstallIsAnsweredFalseWithNeitherCommitNorUndo) {
  InputRequestQueue queue;
  FakeHook keys;
  std::vector<std::string> log;
  auto lock = queue.Submit(Install(keys, log, /*succeeds=*/false));
  std::thread([&] { queue.Serve(); }).join();
  const InputAnswer answer = queue.Await(lock, In(1s)).value();
  EXPECT_FALSE(answer.done);
  EXPECT_FALSE(answer.anything_held);
  EXPECT_EQ(log, std::vector<std::string>{"apply"});
}

TEST(InputRequestQueue, InstallFinishingAfterTheCallerGaveUpIsUndone) {
  InputRequestQueue queue;
  FakeHook keys;
  std::vector<std::string> log;
  std::promise<void> caller_gave_up;
  InputTask task = Install(keys, log);
  auto inner = task.apply;
  auto gave_up = caller_gave_up.get_future().share();
  task.apply = [inner, gave_up] {
    gave_up.wait();
    return inner();
  };
  auto lock = queue.Submit(std::move(task));
  std::thread server([&] { queue.Serve(); });
  EXPECT_FALSE(queue.Await(lock, In(20ms)).has_value()) << "the wait runs out";
  caller_gave_up.set_value();
  server.join();
  EXPECT_EQ(log, (std::vector<std::string>{"apply", "undo"}));
  EXPECT_FALSE(keys.held) << "nothing stays on that was reported as not installed";
}

TEST(InputRequestQueue, RequestAbandonedBeforeItStartsIsNeverRun) {
  InputRequestQueue queue;
  FakeHook keys;
  std::vector<std::string> log;
  auto lock = queue.Submit(Install(keys, log));
  EXPECT_FALSE(queue.Await(lock, In(0ms)).has_value());
  auto unlock = queue.Submit(Remove(keys));
  std::thread([&] { queue.Serve(); }).join();
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(queue.Await(unlock, In(1s)).value().done);
}

TEST(InputRequestQueue, WaitsForAServerOnAnotherThreadInOrder) {
  InputRequestQueue queue;
  FakeHook keys;
  std::vector<std::string> order;
  std::atomic<bool> stop{false};
  std::thread server([&] {
    while (!stop.load()) {
      queue.Serve();
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 50; ++i) {
    InputTask task;
    task.client = &keys;
    task.apply = [&order, i] {
      order.push_back(std::to_string(i));
      return true;
    };
    auto ticket = queue.Submit(std::move(task));
    ASSERT_TRUE(queue.Await(ticket, In(5s)).value().done);
  }
  stop.store(true);
  server.join();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], std::to_string(i));
}

TEST(InputRequestQueue, CloseLetsGoOfEveryHookAndAnswersWhatIsLeft) {
  InputRequestQueue queue;
  FakeHook keys;
  FakeHook mouse;
  std::vector<std::string> log;
  auto lock = queue.Submit(Install(keys, log));
  std::thread([&] { queue.Serve(); }).join();
  ASSERT_TRUE(queue.Await(lock, In(1s)).value().done);

  auto confine = queue.Submit(Install(mouse, log));
  std::thread([&] { queue.Close(); }).join();
  EXPECT_FALSE(keys.held);
  EXPECT_EQ(keys.releases, 1);
  EXPECT_EQ(mouse.releases, 1);
  EXPECT_FALSE(queue.Await(confine, In(1s)).value().done) << "answered, not run";

  auto late = queue.Submit(Install(keys, log));
  EXPECT_FALSE(queue.Await(late, In(0ms)).value().done) << "a closed queue answers at once";

  queue.Reopen();
  auto fresh = queue.Submit(Install(keys, log));
  std::thread([&] { queue.Serve(); }).join();
  EXPECT_TRUE(queue.Await(fresh, In(1s)).value().done);
  EXPECT_EQ(log, (std::vector<std::string>{"apply", "commit", "apply", "commit"}));
}

}  // namespace
}  // namespace qv::core
