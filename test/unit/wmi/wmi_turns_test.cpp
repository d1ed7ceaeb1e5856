#include "wmi/wmi_turns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qv::wmi {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds kLong{20000};

// Waits until cond() holds; false at the deadline.
template <typename Cond>
bool WaitUntil(Cond cond, milliseconds limit = kLong) {
  const auto end = steady_clock::now() + limit;
  while (!cond()) {
    if (steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // polls; never spins on the lock
  }
  return true;
}

// Waits on a claim, put in line by the test's thread, on a thread of its own
// and records whether and when it had the turn. The test puts the claims in
// line in the order it means, whenever their threads then begin to wait.
class Claimant {
 public:
  Claimant(TurnQueue::Ticket ticket, int name, std::vector<int>& order, std::mutex& order_mutex,
           milliseconds wait = kLong)
      : ticket_(std::move(ticket)), thread_([name, &order, &order_mutex, wait, this] {
          TurnQueue::Turn turn = ticket_.Wait(steady_clock::now() + wait);
          got_ = turn.held();
          if (got_) {
            std::lock_guard<std::mutex> lock(order_mutex);
            order.push_back(name);
          }
          done_ = true;
        }) {}
  ~Claimant() { thread_.join(); }
  bool done() const { return done_; }
  bool got() const { return got_; }

 private:
  std::atomic<bool> done_{false};
  std::atomic<bool> got_{false};
  TurnQueue::Ticket ticket_;
  std::thread thread_;
};

TEST(TurnQueue, OneAtATime) {
  TurnQueue queue;
  std::vector<int> order;
  std::mutex order_mutex;
  std::optional<TurnQueue::Turn> first(queue.Take(TurnClaim::kRequest, steady_clock::now()));
  ASSERT_TRUE(first->held());
  {
    Claimant early(queue.Claim(TurnClaim::kMainThreadCall), 1, order, order_mutex,
                   milliseconds(100));
    ASSERT_TRUE(WaitUntil([&] { return early.done(); }));
    EXPECT_FALSE(early.got()) << "no second holder while the first holds the turn";
  }
  {
    Claimant second(queue.Claim(TurnClaim::kMainThreadCall), 2, order, order_mutex);
    first.reset();
    ASSERT_TRUE(WaitUntil([&] { return second.done(); }));
    EXPECT_TRUE(second.got());
  }
  EXPECT_TRUE(queue.Take(TurnClaim::kRequest, steady_clock::now()).held()) << "free again";
  EXPECT_EQ(order, std::vector<int>{2});
}

// A claim in line holds its place before it waits, and leaves the line when
// dropped unwaited.
TEST(TurnQueue, AClaimHoldsItsPlaceUntilWaitedOrDropped) {
  TurnQueue queue;
  std::optional<TurnQueue::Ticket> urgent(queue.Claim(TurnClaim::kMainThreadCall));
  EXPECT_FALSE(queue.Take(TurnClaim::kRequest, steady_clock::now()).held())
      << "a free turn is not taken past a claim ahead in line";
  urgent.reset();
  EXPECT_TRUE(queue.Take(TurnClaim::kRequest, steady_clock::now()).held())
      << "a dropped claim is out of the line";
  TurnQueue::Ticket ticket = queue.Claim(TurnClaim::kCall);
  EXPECT_TRUE(ticket.Wait(steady_clock::now()).held());
  EXPECT_FALSE(ticket.Wait(steady_clock::now() + kLong).held()) << "a ticket is spent by its wait";
  EXPECT_TRUE(queue.Take(TurnClaim::kRequest, steady_clock::now()).held());
}

TEST(TurnQueue, AWaitThatRunsOutGoesWithoutTheTurn) {
  TurnQueue queue;
  std::optional<TurnQueue::Turn> holder(queue.Take(TurnClaim::kRequest, steady_clock::now()));
  ASSERT_TRUE(holder->held());
  const auto start = steady_clock::now();
  TurnQueue::Turn late = queue.Take(TurnClaim::kMainThreadCall, start + milliseconds(50));
  EXPECT_FALSE(late.held()) << "nothing goes ahead of a session that holds the turn";
  EXPECT_GE(steady_clock::now() - start, milliseconds(50)) << "it waited its whole bound";
  holder.reset();
  EXPECT_TRUE(queue.Take(TurnClaim::kRequest, steady_clock::now()).held())
      << "the claim that ran out left the line: nothing more urgent waits";
}

// The more urgent claim first, equal claims in the order they came.
TEST(TurnQueue, UrgentClaimsGoFirstAndEqualOnesInTurn) {
  struct Case {
    std::vector<TurnClaim> arrivals;
    std::vector<int> served;
  };
  const Case cases[] = {
      {{TurnClaim::kRequest, TurnClaim::kMainThreadCall}, {1, 0}},
      {{TurnClaim::kRequest, TurnClaim::kCall, TurnClaim::kMainThreadCall}, {2, 1, 0}},
      {{TurnClaim::kCall, TurnClaim::kCall, TurnClaim::kRequest}, {0, 1, 2}},
      {{TurnClaim::kRequest, TurnClaim::kRequest}, {0, 1}},
      {{TurnClaim::kMainThreadCall, TurnClaim::kRequest, TurnClaim::kCall}, {0, 2, 1}},
  };
  for (size_t c = 0; c < std::size(cases); ++c) {
    TurnQueue queue;
    std::vector<int> order;
    std::mutex order_mutex;
    std::optional<TurnQueue::Turn> holder(queue.Take(TurnClaim::kRequest, steady_clock::now()));
    std::vector<std::unique_ptr<Claimant>> claimants;
    // Each is in line before the next is claimed, so the arrival order is known.
    for (size_t i = 0; i < cases[c].arrivals.size(); ++i) {
      claimants.push_back(std::make_unique<Claimant>(queue.Claim(cases[c].arrivals[i]),
                                                     static_cast<int>(i), order, order_mutex));
    }
    holder.reset();
    claimants.clear();  // joins each
    EXPECT_EQ(order, cases[c].served) << "case " << c;
  }
}

TEST(TurnQueue, AWaiterThatGaveUpLetsTheNextOneHaveTheTurn) {
  TurnQueue queue;
  std::vector<int> order;
  std::mutex order_mutex;
  std::optional<TurnQueue::Turn> holder(queue.Take(TurnClaim::kRequest, steady_clock::now()));
  Claimant urgent(queue.Claim(TurnClaim::kMainThreadCall), 1, order, order_mutex, milliseconds(30));
  Claimant patient(queue.Claim(TurnClaim::kRequest), 2, order, order_mutex);
  ASSERT_TRUE(WaitUntil([&] { return urgent.done(); }));
  EXPECT_FALSE(urgent.got());
  holder.reset();
  ASSERT_TRUE(WaitUntil([&] { return patient.done(); }));
  EXPECT_TRUE(patient.got());
}

// Stopping requests withdraws the request claims waiting and those made
// while stopped, at once; the calls' claims wait on, and requests wait again
// once resumed.
TEST(TurnQueue, StoppedRequestsAreWithdrawnAndCallsWaitOn) {
  TurnQueue queue;
  std::vector<int> order;
  std::mutex order_mutex;
  std::optional<TurnQueue::Turn> holder(queue.Take(TurnClaim::kRequest, steady_clock::now()));
  ASSERT_TRUE(holder->held());
  {
    Claimant request(queue.Claim(TurnClaim::kRequest), 1, order, order_mutex);
    Claimant call(queue.Claim(TurnClaim::kCall), 2, order, order_mutex);
    const auto stopped_at = steady_clock::now();
    queue.StopRequests(true);
    ASSERT_TRUE(WaitUntil([&] { return request.done(); }));
    EXPECT_LT(steady_clock::now() - stopped_at, kLong / 2) << "withdrawn, not run out";
    EXPECT_FALSE(request.got());
    EXPECT_FALSE(call.done()) << "a call's claim is not withdrawn";
    const TurnQueue::Turn late = queue.Take(TurnClaim::kRequest, steady_clock::now() + kLong);
    EXPECT_FALSE(late.held());
    EXPECT_TRUE(late.withdrawn()) << "a request claim made while stopped ends at once";
    holder.reset();
    ASSERT_TRUE(WaitUntil([&] { return call.done(); }));
    EXPECT_TRUE(call.got());
  }
  EXPECT_EQ(order, std::vector<int>{2});
  const TurnQueue::Turn holding = queue.Take(TurnClaim::kMainThreadCall, steady_clock::now());
  EXPECT_TRUE(holding.held());
  const TurnQueue::Turn busy = queue.Take(TurnClaim::kCall, steady_clock::now());
  EXPECT_FALSE(busy.held());
  EXPECT_FALSE(busy.withdrawn()) << "a bound that ran out is no withdrawal";
  queue.StopRequests(false);
  const TurnQueue::Turn resumed =
      queue.Take(TurnClaim::kRequest, steady_clock::now() + milliseconds(30));
  EXPECT_FALSE(resumed.withdrawn()) << "requests wait again once resumed";
}

// A claim that has waited the age goes ahead of every claim made after it;
// before that, urgency decides. Each row: the arrivals, which of them wait
// past the age before the next arrives, and the order served.
TEST(TurnQueue, AnAgedClaimGoesAheadOfLaterOnes) {
  struct Case {
    std::vector<TurnClaim> arrivals;
    std::vector<bool> aged_before_next;
    std::vector<int> served;
  };
  const Case cases[] = {
      {{TurnClaim::kRequest, TurnClaim::kMainThreadCall}, {true, false}, {0, 1}},
      {{TurnClaim::kRequest, TurnClaim::kMainThreadCall}, {false, false}, {1, 0}},
      {{TurnClaim::kRequest, TurnClaim::kCall, TurnClaim::kCall}, {true, false, false}, {0, 1, 2}},
      {{TurnClaim::kCall, TurnClaim::kRequest, TurnClaim::kMainThreadCall},
       {false, true, false},
       {0, 1, 2}},
      {{TurnClaim::kRequest, TurnClaim::kCall, TurnClaim::kMainThreadCall},
       {true, false, false},
       {0, 2, 1}},
  };
  const milliseconds age(500);
  for (size_t c = 0; c < std::size(cases); ++c) {
    TurnQueue queue(age);
    std::vector<int> order;
    std::mutex order_mutex;
    std::optional<TurnQueue::Turn> holder(queue.Take(TurnClaim::kRequest, steady_clock::now()));
    std::vector<std::unique_ptr<Claimant>> claimants;
    for (size_t i = 0; i < cases[c].arrivals.size(); ++i) {
      const auto arrived = steady_clock::now();
      claimants.push_back(std::make_unique<Claimant>(queue.Claim(cases[c].arrivals[i], arrived),
                                                     static_cast<int>(i), order, order_mutex));
      // The claim's age is what is tested here: wait until it has it.
      if (cases[c].aged_before_next[i]) {
        ASSERT_TRUE(WaitUntil([&] { return steady_clock::now() - arrived > 2 * age; }));
      }
    }
    // The case holds only if the arrivals not meant to age were quick.
    holder.reset();
    claimants.clear();
    EXPECT_EQ(order, cases[c].served) << "case " << c;
  }
}

TEST(TurnQueue, BoundsByClaim) {
  EXPECT_EQ(kTurnHoldMs, kSessionBudgetMs + 2000);
  // A main-thread call waits for the one session in progress only.
  EXPECT_EQ(TurnWaitMs(TurnClaim::kMainThreadCall), kTurnHoldMs);
  EXPECT_GT(TurnWaitMs(TurnClaim::kCall), TurnWaitMs(TurnClaim::kMainThreadCall));
  // A request, counted from its making, waits for the session in progress
  // and one aged claim ahead of it.
  EXPECT_EQ(TurnWaitMs(TurnClaim::kRequest), 2 * kTurnHoldMs);
  EXPECT_LT(kTurnAgeMs, kTurnHoldMs);
}

// A request's claim counts its wait and its age from when it was made, as
// its request thread's scope says; other claims, and a request claim without
// a scope, from now.
TEST(TurnQueue, ARequestCountsFromWhenItWasMade) {
  const auto now = steady_clock::now();
  const auto made = now - std::chrono::seconds(30);
  {
    const RequestScope scope(made);
    EXPECT_EQ(TurnSince(TurnClaim::kRequest), made);
    EXPECT_EQ(TurnDeadline(TurnClaim::kRequest),
              made + milliseconds(TurnWaitMs(TurnClaim::kRequest)));
    EXPECT_GE(TurnSince(TurnClaim::kCall), now);
    EXPECT_GE(TurnDeadline(TurnClaim::kCall), now + milliseconds(TurnWaitMs(TurnClaim::kCall)));
  }
  EXPECT_GE(TurnSince(TurnClaim::kRequest), now);
  EXPECT_GE(TurnDeadline(TurnClaim::kRequest), now + milliseconds(TurnWaitMs(TurnClaim::kRequest)));
}

// A request made an age ago goes ahead of a main-thread call that claimed
// before it; one made now does not.
TEST(TurnQueue, ARequestAgedInTheRequestQueueGoesAheadAtItsClaim) {
  for (const bool made_long_ago : {true, false}) {
    TurnQueue queue(milliseconds(500));
    std::vector<int> order;
    std::mutex order_mutex;
    std::optional<TurnQueue::Turn> holder(queue.Take(TurnClaim::kRequest, steady_clock::now()));
    Claimant main_call(queue.Claim(TurnClaim::kMainThreadCall), 1, order, order_mutex);
    const auto since =
        made_long_ago ? steady_clock::now() - std::chrono::seconds(5) : steady_clock::now();
    Claimant request(queue.Claim(TurnClaim::kRequest, since), 2, order, order_mutex);
    holder.reset();
    ASSERT_TRUE(WaitUntil([&] { return request.done() && main_call.done(); }));
    const std::vector<int> expected =
        made_long_ago ? std::vector<int>{2, 1} : std::vector<int>{1, 2};
    EXPECT_EQ(order, expected) << (made_long_ago ? "made long ago" : "made now");
  }
}

}  // namespace
}  // namespace qv::wmi
