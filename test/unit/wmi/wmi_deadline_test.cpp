#include "wmi/wmi_deadline.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::wmi {
namespace {

class FakeClock final : public Clock {
 public:
  uint64_t NowMs() override { return now; }
  uint64_t now = 1000;
};

// Answers from a script of (milliseconds it takes, what it answers); past the
// script it never answers: each wait runs its whole time out.
class ScriptedStream final : public ObjectStream {
 public:
  struct Step {
    uint32_t takes_ms;
    NextStatus answer;
  };
  ScriptedStream(FakeClock& clock, std::vector<Step> script) : clock_(clock), script_(script) {}

  NextStatus Next(uint32_t timeout_ms) override {
    timeouts.push_back(timeout_ms);
    if (calls_ < script_.size() && script_[calls_].takes_ms <= timeout_ms) {
      const Step step = script_[calls_++];
      clock_.now += step.takes_ms;
      return step.answer;
    }
    clock_.now += timeout_ms;
    return NextStatus::kTimedOut;
  }

  std::vector<uint32_t> timeouts;

 private:
  FakeClock& clock_;
  std::vector<Step> script_;
  size_t calls_ = 0;
};

TEST(ReadObjects, AnEnumeratorThatNeverAnswersIsLeftAtTheDeadline) {
  FakeClock clock;
  const Deadline deadline(clock, kSessionBudgetMs);
  ScriptedStream stream(clock, {});
  EXPECT_EQ(ReadObjects(stream, deadline), 0u);
  EXPECT_EQ(clock.now, 1000u + kSessionBudgetMs) << "waited exactly the budget";
  EXPECT_EQ(stream.timeouts, std::vector<uint32_t>{kSessionBudgetMs});
}

TEST(ReadObjects, RowsReadBeforeAStallAreKeptAndEachWaitGetsWhatIsLeft) {
  FakeClock clock;
  const Deadline deadline(clock, 5000);
  ScriptedStream stream(clock, {{1000, NextStatus::kObject}, {1500, NextStatus::kObject}});
  EXPECT_EQ(ReadObjects(stream, deadline), 2u);
  EXPECT_EQ(stream.timeouts, (std::vector<uint32_t>{5000, 4000, 2500}));
  EXPECT_EQ(clock.now, 6000u);
}

TEST(ReadObjects, ASlowProviderIsWaitedForWithinTheBudgetOnly) {
  FakeClock clock;
  const Deadline deadline(clock, 5000);
  // Each object after a time-out: the loop waits again while time is left.
  ScriptedStream stream(clock, {{2000, NextStatus::kTimedOut},
                                {2000, NextStatus::kObject},
                                {2000, NextStatus::kObject},
                                {10, NextStatus::kEnd}});
  EXPECT_EQ(ReadObjects(stream, deadline), 1u) << "the second object came too late";
  EXPECT_EQ(clock.now, 6000u);
}

TEST(ReadObjects, TheEndOfTheSetEndsAtOnce) {
  FakeClock clock;
  const Deadline deadline(clock, 5000);
  ScriptedStream stream(clock, {{0, NextStatus::kObject}, {0, NextStatus::kEnd}});
  EXPECT_EQ(ReadObjects(stream, deadline), 1u);
  EXPECT_EQ(stream.timeouts.size(), 2u);
  EXPECT_EQ(clock.now, 1000u);
}

TEST(ReadObjects, APassedDeadlineWaitsForNothing) {
  FakeClock clock;
  const Deadline deadline(clock, 100);
  clock.now += 100;
  ScriptedStream stream(clock, {{0, NextStatus::kObject}});
  EXPECT_EQ(deadline.RemainingMs(), 0u);
  EXPECT_EQ(ReadObjects(stream, deadline), 0u);
  EXPECT_TRUE(stream.timeouts.empty());
}

}  // namespace
}  // namespace qv::wmi
