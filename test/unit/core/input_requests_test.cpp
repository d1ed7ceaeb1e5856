#include "core/input_requests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/stall_watch.h"

namespace qv::core {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A hook as the input thread holds it; touched on the serving thread only.
class FakeHook final : public InputThreadClient {
 public:
  explicit FakeHook(bool dropped_on_stall = true) : dropped_on_stall_(dropped_on_stall) {}
  bool Holds() const override { return held; }
  void Release() override {
    held = false;
    ++releases;
  }
  bool DroppedOnStall() const override { return dropped_on_stall_; }
  void Rearm() override { ++rearms; }
  bool held = false;
  int releases = 0;
  int rearms = 0;

 private:
  bool dropped_on_stall_;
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
  task.answer_when_idle = false;
  task.apply = [&hook] {
    if (!hook.held) return false;
    hook.held = false;
    return true;
  };
  return task;
}

Clock::time_point In(std::chrono::milliseconds d) { return Clock::now() + d; }

// One deadline for both kinds of request.
std::optional<bool> Await(InputRequestQueue& queue, const InputRequestQueue::TicketPtr& ticket,
                          std::chrono::milliseconds bound) {
  const auto deadline = In(bound);
  return queue.Await(ticket, deadline, deadline);
}

TEST(InputRequestQueue, AnswersEachRequestWithItsResult) {
  InputRequestQueue queue;
  FakeHook keys;
  FakeHook mouse;
  std::vector<std::string> log;

  auto lock = queue.Submit(Install(keys, log));
  auto confine = queue.Submit(Install(mouse, log));
  std::thread([&] { queue.Serve(); }).join();
  ASSERT_EQ(Await(queue, lock, 1s), true);
  EXPECT_EQ(Await(queue, confine, 1s), true);
  EXPECT_TRUE(queue.AnythingDroppedOnStall());

  auto unlock = queue.Submit(Remove(keys));
  std::thread([&] { queue.Serve(); }).join();
  EXPECT_EQ(Await(queue, unlock, 1s), true);
  EXPECT_TRUE(queue.AnythingDroppedOnStall()) << "the mouse hook is still held";

  auto release = queue.Submit(Remove(mouse));
  auto again = queue.Submit(Remove(mouse));
  std::thread([&] { queue.Serve(); }).join();
  EXPECT_EQ(Await(queue, release, 1s), true);
  EXPECT_FALSE(queue.AnythingDroppedOnStall());
  EXPECT_EQ(Await(queue, again, 1s), false) << "nothing left to remove";
  EXPECT_EQ(log, (std::vector<std::string>{"apply", "commit", "apply", "commit"}));
}

TEST(InputRequestQueue, RefusedInstallIsAnsweredFalseWithNeitherCommitNorUndo) {
  InputRequestQueue queue;
  FakeHook keys;
  std::vector<std::string> log;
  auto lock = queue.Submit(Install(keys, log, /*succeeds=*/false));
  std::thread([&] { queue.Serve(); }).join();
  EXPECT_EQ(Await(queue, lock, 1s), false);
  EXPECT_FALSE(keys.held);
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
  EXPECT_FALSE(Await(queue, lock, 20ms).has_value()) << "the wait runs out";
  caller_gave_up.set_value();
  server.join();
  EXPECT_EQ(log, (std::vector<std::string>{"apply", "undo"}));
  EXPECT_FALSE(keys.held) << "nothing stays on that was reported as not installed";
}

// The caller's deadline passes while the install is being committed: the
// answer and what stays installed must agree whichever way it goes.
TEST(InputRequestQueue, InstallWhoseCommitOutlastsTheCallersDeadlineIsAnsweredAsItEnds) {
  InputRequestQueue queue;
  FakeHook keys;
  std::vector<std::string> log;
  std::promise<void> begun;
  std::promise<Clock::time_point> deadline_set;
  auto deadline = deadline_set.get_future().share();
  InputTask task = Install(keys, log);
  auto inner_apply = task.apply;
  task.apply = [&begun, deadline, inner_apply] {
    begun.set_value();
    deadline.wait();
    return inner_apply();
  };
  auto inner_commit = task.commit;
  task.commit = [deadline, inner_commit] {
    // A slow commit: it ends well after the caller's deadline.
    std::this_thread::sleep_until(deadline.get() + 300ms);
    inner_commit();
  };
  auto lock = queue.Submit(std::move(task));
  std::thread server([&] { queue.Serve(); });
  ASSERT_EQ(begun.get_future().wait_for(10s), std::future_status::ready);
  const auto caller_deadline = In(20ms);
  deadline_set.set_value(caller_deadline);
  const std::optional<bool> answer = queue.Await(lock, caller_deadline, caller_deadline);
  server.join();
  EXPECT_EQ(answer.value_or(false), keys.held) << "the answer says what stays installed";
  // Either committed and answered, or (the server held up past the deadline
  // before deciding) undone and not answered.
  if (answer.has_value()) {
    EXPECT_EQ(log, (std::vector<std::string>{"apply", "commit"}));
  } else {
    EXPECT_EQ(log, (std::vector<std::string>{"apply", "undo"}));
  }
}

TEST(InputRequestQueue, RemovalBegunBeforeTheDeadlineIsWaitedForToItsEnd) {
  InputRequestQueue queue;
  FakeHook keys;
  keys.held = true;
  std::promise<void> begun;
  std::promise<Clock::time_point> deadline_set;
  auto deadline = deadline_set.get_future().share();
  InputTask task = Remove(keys);
  auto inner = task.apply;
  task.apply = [&begun, deadline, inner] {
    begun.set_value();
    // A slow removal: it ends after the caller's first deadline.
    std::this_thread::sleep_until(deadline.get() + 300ms);
    return inner();
  };
  auto unlock = queue.Submit(std::move(task));
  std::thread server([&] { queue.Serve(); });
  ASSERT_EQ(begun.get_future().wait_for(10s), std::future_status::ready);
  const auto caller_deadline = In(20ms);
  deadline_set.set_value(caller_deadline);
  const std::optional<bool> answer = queue.Await(unlock, caller_deadline, In(10s));
  server.join();
  EXPECT_EQ(answer, true) << "the caller learns that the hook is gone";
  EXPECT_FALSE(keys.held);
}

TEST(InputRequestQueue, RemovalNotBegunByTheDeadlineIsDroppedAndTheHookStays) {
  InputRequestQueue queue;
  FakeHook keys;
  keys.held = true;
  auto unlock = queue.Submit(Remove(keys));
  EXPECT_FALSE(queue.Await(unlock, In(0ms), In(10s)).has_value());
  std::thread([&] { queue.Serve(); }).join();
  EXPECT_TRUE(keys.held) << "as the answer said: not removed";
}

// The one edge left: the input thread held up inside a removal past the
// removal bound. The removal still completes (there is no undo); the caller
// had no answer.
TEST(InputRequestQueue, RemovalOutlastingTheRemovalBoundCompletesUnanswered) {
  InputRequestQueue queue;
  FakeHook keys;
  keys.held = true;
  std::promise<void> begun;
  std::promise<void> caller_gave_up;
  auto gave_up = caller_gave_up.get_future().share();
  InputTask task = Remove(keys);
  auto inner = task.apply;
  task.apply = [&begun, gave_up, inner] {
    begun.set_value();
    // Bounded, so that a caller waiting without a bound fails here rather
    // than hanging.
    (void)gave_up.wait_for(5s);
    return inner();
  };
  auto unlock = queue.Submit(std::move(task));
  std::thread server([&] { queue.Serve(); });
  ASSERT_EQ(begun.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(queue.Await(unlock, In(0ms), In(20ms)).has_value());
  caller_gave_up.set_value();
  server.join();
  EXPECT_FALSE(keys.held);
}

// When the caller's wait runs out, the answer is the task's answer at the
// bound, told whether the request was begun: what is installed then. An
// install begun and abandoned is undone, so the answer is the hook held
// before; a removal begun ends with the hook removed.
TEST(InputRequestQueue, AnAnswerAtTheBoundSaysWhatIsInstalledWhenTheCallerGivesUp) {
  struct Case {
    const char* what;
    bool is_removal;
    bool begin;  // whether the serving thread has taken it up when the caller gives up
    bool installed_at_bound;
  };
  const Case cases[] = {
      {"a second install while a hook stays", false, true, true},
      {"a first install never in place", false, true, false},
      {"an install not begun while a hook stays", false, false, true},
      {"a removal begun: it ends removed", true, true, true},
      {"a removal not begun while the hook stays", true, false, true},
  };
  for (const Case& c : cases) {
    InputRequestQueue queue;
    FakeHook keys;
    std::vector<std::string> log;
    std::promise<void> begun;
    std::promise<void> caller_gave_up;
    auto gave_up = caller_gave_up.get_future().share();
    InputTask task = c.is_removal ? Remove(keys) : Install(keys, log);
    if (c.is_removal) keys.held = true;
    auto inner = task.apply;
    task.apply = [&begun, gave_up, inner] {
      begun.set_value();
      (void)gave_up.wait_for(5s);
      return inner();
    };
    std::vector<bool> asked;
    task.answer_at_bound = [&asked, &c](bool was_begun) {
      asked.push_back(was_begun);
      return c.is_removal ? (was_begun || !c.installed_at_bound) : c.installed_at_bound;
    };
    auto ticket = queue.Submit(std::move(task));
    std::thread server;
    if (c.begin) {
      server = std::thread([&] { queue.Serve(); });
      ASSERT_EQ(begun.get_future().wait_for(10s), std::future_status::ready) << c.what;
    }
    const bool answer = queue.AwaitAnswer(ticket, In(0ms), In(20ms));
    caller_gave_up.set_value();
    if (server.joinable()) server.join();
    EXPECT_EQ(asked, std::vector<bool>{c.begin}) << c.what;
    EXPECT_EQ(answer, c.is_removal ? c.begin : c.installed_at_bound) << c.what;
    if (!c.is_removal && c.begin) {
      EXPECT_EQ(log, (std::vector<std::string>{"apply", "undo"})) << c.what;
    }
  }
}

TEST(InputRequestQueue, AnAnswerGivenInTimeIsNotAskedAgainAtTheBound) {
  InputRequestQueue queue;
  FakeHook keys;
  std::vector<std::string> log;
  InputTask task = Install(keys, log, /*succeeds=*/false);
  bool asked = false;
  task.answer_at_bound = [&asked](bool) { return asked = true; };
  auto ticket = queue.Submit(std::move(task));
  std::thread server([&] { queue.Serve(); });
  EXPECT_FALSE(queue.AwaitAnswer(ticket, In(10s), In(10s)));
  server.join();
  EXPECT_FALSE(asked);
}

TEST(InputRequestQueue, RequestAbandonedBeforeItStartsIsNeverRun) {
  InputRequestQueue queue;
  FakeHook keys;
  std::vector<std::string> log;
  auto lock = queue.Submit(Install(keys, log));
  EXPECT_FALSE(Await(queue, lock, 0ms).has_value());
  auto unlock = queue.Submit(Remove(keys));
  std::thread([&] { queue.Serve(); }).join();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Await(queue, unlock, 1s), false);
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
    ASSERT_EQ(Await(queue, ticket, 5s), true);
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
  ASSERT_EQ(Await(queue, lock, 1s), true);

  auto confine = queue.Submit(Install(mouse, log));
  std::thread([&] { queue.Close(); }).join();
  EXPECT_FALSE(keys.held);
  EXPECT_EQ(keys.releases, 1);
  EXPECT_EQ(mouse.releases, 1);
  EXPECT_EQ(Await(queue, confine, 1s), false) << "answered, not run";

  auto late = queue.Submit(Install(keys, log));
  EXPECT_EQ(Await(queue, late, 0ms), false) << "a closed queue answers at once";

  queue.Reopen();
  auto fresh = queue.Submit(Install(keys, log));
  std::thread([&] { queue.Serve(); }).join();
  EXPECT_EQ(Await(queue, fresh, 1s), true);
  EXPECT_EQ(log, (std::vector<std::string>{"apply", "commit", "apply", "commit"}));
}

TEST(InputRequestQueue, AStallReArmsOnlyWhatIsHeldAndDroppedOnStall) {
  InputRequestQueue queue;
  FakeHook keys;
  FakeHook mouse;
  FakeHook foreground(/*dropped_on_stall=*/false);
  std::vector<std::string> log;
  auto lock = queue.Submit(Install(keys, log));
  auto watch = queue.Submit(Install(foreground, log));
  auto mouse_seen = queue.Submit(Remove(mouse));
  std::thread([&] { queue.Serve(); }).join();
  ASSERT_EQ(Await(queue, lock, 1s), true);
  ASSERT_EQ(Await(queue, watch, 1s), true);
  ASSERT_EQ(Await(queue, mouse_seen, 1s), false);

  std::thread([&] { queue.RearmAfterStall(); }).join();
  EXPECT_EQ(keys.rearms, 1);
  EXPECT_EQ(mouse.rearms, 0) << "holds nothing";
  EXPECT_EQ(foreground.rearms, 0) << "not dropped by the system on a stall";

  auto unlock = queue.Submit(Remove(keys));
  std::thread([&] { queue.Serve(); }).join();
  ASSERT_EQ(Await(queue, unlock, 1s), true);
  EXPECT_FALSE(queue.AnythingDroppedOnStall()) << "only the foreground hook is left";
}

TEST(StallWatch, AGapBetweenTicksLongerThanTheLimitIsAStall) {
  struct Case {
    const char* what;
    std::uint64_t start;
    std::vector<std::uint64_t> ticks;
    std::vector<bool> stalls;
  };
  const Case cases[] = {
      {"regular ticks", 1000, {1100, 1200, 1300}, {false, false, false}},
      {"exactly the limit", 1000, {1300}, {false}},
      {"just past the limit", 1000, {1301}, {true}},
      {"one long gap, then regular again", 1000, {1100, 2600, 2700}, {false, true, false}},
      {"a reading behind the last one", 5000, {4000, 4100}, {false, false}},
      {"the start counts as a tick", 0, {5000}, {true}},
  };
  for (const Case& c : cases) {
    StallWatch watch(300);
    watch.Start(c.start);
    std::vector<bool> stalls;
    for (std::uint64_t t : c.ticks) stalls.push_back(watch.Tick(t));
    EXPECT_EQ(stalls, c.stalls) << c.what;
  }
}

TEST(StallWatch, StartingAgainForgetsTheTimeItWasNotTicking) {
  StallWatch watch(300);
  watch.Start(1000);
  EXPECT_FALSE(watch.Tick(1100));
  watch.Start(9000);  // no hook held between 1100 and 9000
  EXPECT_FALSE(watch.Tick(9100));
}

}  // namespace
}  // namespace qv::core
