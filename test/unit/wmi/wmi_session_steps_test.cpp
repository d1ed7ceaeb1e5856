#include "wmi/wmi_session_steps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::wmi {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr uint32_t kBudgetMs = 300;
// What a caller may take beyond its budget on a loaded 2-core machine with
// sanitizers on; far below the time a stuck step is held.
constexpr milliseconds kSlack{1500};
constexpr milliseconds kLong{20000};

// A door a fake's call waits at until it is opened (bounded, so that a
// failing case cannot hang the run).
class Gate {
 public:
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait_for(lock, kLong, [&] { return open_; });
    --waiting_;
  }
  // Until someone waits at the gate.
  bool AwaitWaiter() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kLong, [&] { return waiting_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int waiting_ = 0;
};

// The COM side stood in: each call can be held at its gate and given its
// status; every call is recorded with the thread it ran on.
struct FakeWorld {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;
  Gate locator_gate, connect_gate, query_gate, start_gate;
  bool locator_made = true;
  int32_t locator_status = 0;
  bool connect_made = true;
  int32_t connect_status = 0;
  int32_t blanket_status = 0;
  int32_t exec_status = 0;
  // The rows each query gives; with `rows_before_hold` set, the query hands
  // that many and then waits at the query gate.
  int rows = 3;
  int rows_before_hold = -1;
  // What the last row reads were given of the session's time.
  uint32_t read_left_ms = 0;

  void Note(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
    threads.push_back(std::this_thread::get_id());
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(mutex);
    return threads;
  }
};

const char* Name(WmiNamespace ns) { return ns == WmiNamespace::RootWmi ? "WMI" : "CIMV2"; }

class FakeService final : public WmiService {
 public:
  explicit FakeService(FakeWorld& world) : world_(world) {}
  bool CreateLocator(int32_t& status) override {
    world_.Note("locator");
    world_.locator_gate.Pass();
    status = world_.locator_status;
    return world_.locator_made;
  }
  bool ConnectServer(WmiNamespace ns, int32_t& status) override {
    world_.Note(std::string("connect ") + Name(ns));
    world_.connect_gate.Pass();
    status = world_.connect_status;
    return world_.connect_made;
  }
  int32_t SetBlanket(WmiNamespace ns) override {
    world_.Note(std::string("blanket ") + Name(ns));
    return world_.blanket_status;
  }
  int32_t ExecQuery(WmiNamespace ns, const std::u16string&) override {
    world_.Note(std::string("query ") + Name(ns));
    return world_.exec_status;
  }
  int32_t ReadRows(const Deadline& deadline, const std::function<bool(WmiRow&&)>& take) override {
    {
      std::lock_guard<std::mutex> lock(world_.mutex);
      world_.read_left_ms = deadline.RemainingMs();
    }
    for (int i = 0; i < world_.rows; ++i) {
      if (i == world_.rows_before_hold) world_.query_gate.Pass();
      WmiRow row;
      row["n"].tag = kVtI4;
      row["n"].value = WmiData(std::in_place_index<wmi::kLong>, i);
      if (!take(std::move(row))) return -1;
    }
    return 1;  // WBEM_S_FALSE: the end of the set
  }
  void Release() override { world_.Note("release"); }

 private:
  FakeWorld& world_;
};

// Starts real threads that serve the host, as the system's would; joins
// every one at the end of the case.
class FakeStarter final : public SessionHost::Starter {
 public:
  explicit FakeStarter(FakeWorld& world) : world_(world) {}
  ~FakeStarter() override { JoinAll(); }
  void JoinAll() {
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  void Attach(SessionHost& host) { host_ = &host; }
  bool StartThread(int32_t& status) override {
    if (refuse) {
      status = 0x80070008;  // ERROR_NOT_ENOUGH_MEMORY as an HRESULT
      return false;
    }
    // As the system's starter, it first joins the thread that served before.
    JoinAll();
    ++started;
    ended_ = false;
    threads_.emplace_back([this] {
      world_.start_gate.Pass();
      host_->Serve();
      ended_ = true;
    });
    return true;
  }
  void JoinThread(uint32_t timeout_ms) override {
    const auto end = steady_clock::now() + milliseconds(timeout_ms);
    while (!ended_ && steady_clock::now() < end) {
      std::this_thread::sleep_for(milliseconds(1));  // polls; the fake has no handle to wait on
    }
    joined = ended_.load();
  }
  bool refuse = false;
  std::atomic<int> started{0};
  bool joined = false;
  bool ended() const { return ended_; }

 private:
  FakeWorld& world_;
  SessionHost* host_ = nullptr;
  std::vector<std::thread> threads_;
  std::atomic<bool> ended_{false};
};

class FakeReporter final : public SessionReporter {
 public:
  void Failure(const char* message, int32_t status) override {
    char code[16];
    std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(status));
    lines.push_back(std::string(message) + code);
  }
  void Line(const char* text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

const std::string kTimedOutLine = std::string(kLocatorFailedMessage) + "800705b4";

// Whether a claim now finds the turn free (and lets it go again at once).
bool TurnFree(TurnQueue& turns) {
  return turns.Take(TurnClaim::kMainThreadCall, steady_clock::now() + milliseconds(50)).held();
}

bool Eventually(const std::function<bool()>& cond) {
  const auto end = steady_clock::now() + kLong;
  while (!cond()) {
    if (steady_clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(1));  // polls the fakes' state
  }
  return true;
}

// The threads are joined before the turn queue and the fakes they use go.
struct Bench {
  Bench() { starter.Attach(host); }
  ~Bench() { starter.JoinAll(); }
  TurnQueue turns;
  FakeWorld world;
  FakeReporter out;
  FakeStarter starter{world};
  SessionHost host{starter};

  std::unique_ptr<SessionSteps> Open(uint32_t budget_ms = kBudgetMs) {
    TurnQueue::Turn turn = turns.Take(TurnClaim::kRequest, steady_clock::now() + kLong);
    EXPECT_TRUE(turn.held());
    return std::make_unique<SessionSteps>(std::make_unique<FakeService>(world), std::move(turn),
                                          host, out, budget_ms);
  }
};

TEST(SessionSteps, InTimeEveryStepRunsOnTheSessionThreadAndTheTurnGoesAtTheClose) {
  Bench bench;
  {
    std::unique_ptr<SessionSteps> session = bench.Open(10000);
    ASSERT_TRUE(session->ready());
    EXPECT_EQ(bench.world.Calls(), std::vector<std::string>{"locator"})
        << "nothing connected before a query";
    int32_t end = 0;
    EXPECT_EQ(session->Query(WmiNamespace::RootCimv2, u"SELECT a FROM b", &end).size(), 3u);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(session->Query(WmiNamespace::RootCimv2, u"SELECT a FROM b").size(), 3u);
    EXPECT_FALSE(TurnFree(bench.turns)) << "the open session holds the turn";
  }
  EXPECT_TRUE(bench.out.lines.empty());
  EXPECT_TRUE(Eventually([&] { return TurnFree(bench.turns); }))
      << "closed: the thread lets the turn go";
  // One connect, at the first query; the namespace never asked, never.
  EXPECT_EQ(bench.world.Calls(),
            (std::vector<std::string>{"locator", "connect CIMV2", "blanket CIMV2", "query CIMV2",
                                      "query CIMV2", "release"}));
  for (std::thread::id id : bench.world.Threads()) EXPECT_NE(id, std::this_thread::get_id());
}

// An opening or a connect that the system holds past the budget: the caller
// answers by the budget with the one time-out pair and an empty session; the
// thread keeps the turn until it is out of the call, and what that call then
// gives (a failure, here) is nobody's and prints nothing.
TEST(SessionSteps, AnOpeningOrConnectPastTheBudgetIsGivenUpWithTheTimeOutPair) {
  struct Case {
    const char* what;
    Gate FakeWorld::*gate;
    std::vector<std::string> calls_when_released;
  };
  const Case cases[] = {
      {"locator", &FakeWorld::locator_gate, {"locator", "release"}},
      {"connect", &FakeWorld::connect_gate, {"locator", "connect CIMV2", "release"}},
  };
  for (const Case& c : cases) {
    Bench bench;
    Gate& gate = bench.world.*c.gate;
    gate.Close();
    bench.world.locator_made = c.gate != &FakeWorld::locator_gate;
    bench.world.connect_made = false;
    bench.world.connect_status = static_cast<int32_t>(0x8004100E);
    const auto start = steady_clock::now();
    {
      std::unique_ptr<SessionSteps> session = bench.Open();
      EXPECT_TRUE(session->Query(WmiNamespace::RootCimv2, u"SELECT a FROM b").empty()) << c.what;
      EXPECT_TRUE(session->Query(WmiNamespace::RootCimv2, u"SELECT a FROM b").empty()) << c.what;
      EXPECT_FALSE(session->ready()) << c.what;
      EXPECT_TRUE(session->ran_out()) << c.what;
    }
    const auto waited = steady_clock::now() - start;
    EXPECT_GE(waited, milliseconds(kBudgetMs)) << c.what;
    EXPECT_LT(waited, milliseconds(kBudgetMs) + kSlack) << c.what << ": answered by the budget";
    EXPECT_EQ(bench.out.lines, std::vector<std::string>{kTimedOutLine}) << c.what;
    EXPECT_FALSE(TurnFree(bench.turns)) << c.what << ": the thread is still inside WMI";
    gate.Open();
    EXPECT_TRUE(Eventually([&] { return TurnFree(bench.turns); })) << c.what;
    EXPECT_EQ(bench.world.Calls(), c.calls_when_released) << c.what;
    EXPECT_EQ(bench.out.lines, std::vector<std::string>{kTimedOutLine})
        << c.what << ": nothing printed once the caller left";
  }
}

TEST(SessionSteps, AQueryPastTheBudgetGivesTheRowsReadSoFarSilently) {
  Bench bench;
  bench.world.query_gate.Close();
  bench.world.rows = 5;
  bench.world.rows_before_hold = 2;
  const auto start = steady_clock::now();
  std::vector<WmiRow> rows;
  {
    std::unique_ptr<SessionSteps> session = bench.Open();
    rows = session->Query(WmiNamespace::RootCimv2, u"SELECT a FROM b");
    EXPECT_FALSE(session->ran_out()) << "a query that runs out is no failed opening";
    EXPECT_TRUE(session->Query(WmiNamespace::RootCimv2, u"SELECT a FROM b").empty())
        << "no time left";
  }
  EXPECT_LT(steady_clock::now() - start, milliseconds(kBudgetMs) + kSlack);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_TRUE(bench.out.lines.empty());
  bench.world.query_gate.Open();
  EXPECT_TRUE(Eventually([&] { return TurnFree(bench.turns); }));
  // The rows after the caller left were not taken.
  EXPECT_EQ(bench.world.Calls(),
            (std::vector<std::string>{"locator", "connect CIMV2", "blanket CIMV2", "query CIMV2",
                                      "release"}));
}

// The row reads are bounded by what is left of the session's budget when
// they begin, not by a budget of their own.
TEST(SessionSteps, TheRowReadsGetWhatIsLeftOfTheBudget) {
  constexpr uint32_t kWholeMs = 4000;
  Bench bench;
  std::unique_ptr<SessionSteps> session = bench.Open(kWholeMs);
  const auto opened = steady_clock::now();
  ASSERT_TRUE(session->ready());
  ASSERT_TRUE(
      Eventually([&] { return steady_clock::now() - opened >= milliseconds(kWholeMs / 2); }));
  EXPECT_EQ(session->Query(WmiNamespace::RootCimv2, u"SELECT a FROM b").size(), 3u);
  std::lock_guard<std::mutex> lock(bench.world.mutex);
  EXPECT_LE(bench.world.read_left_ms, kWholeMs / 2) << "half the budget was gone";
  EXPECT_GT(bench.world.read_left_ms, 0u) << "and half was left";
}

// Failures reported in time print their own pair, and empty the session
// where the interface says so.
TEST(SessionSteps, FailuresInTimePrintTheirOwnLines) {
  struct Case {
    const char* what;
    void (*set)(FakeWorld&);
    WmiNamespace ns;
    std::vector<std::string> lines;
    bool ready_after;
  };
  const Case cases[] = {
      {"locator",
       [](FakeWorld& w) {
         w.locator_made = false;
         w.locator_status = static_cast<int32_t>(0x80040154);
       },
       WmiNamespace::RootCimv2,
       {std::string(kLocatorFailedMessage) + "80040154"},
       false},
      {"connect WMI",
       [](FakeWorld& w) {
         w.connect_made = false;
         w.connect_status = static_cast<int32_t>(0x8004100E);
       },
       WmiNamespace::RootWmi,
       {"Could not connect WMI. Error code = 0x8004100e"},
       false},
      {"connect CIMV2",
       [](FakeWorld& w) {
         w.connect_made = false;
         w.connect_status = static_cast<int32_t>(0x8004100E);
       },
       WmiNamespace::RootCimv2,
       {"Could not connect CIMV2. Error code = 0x8004100e"},
       false},
      {"blanket CIMV2",
       [](FakeWorld& w) { w.blanket_status = static_cast<int32_t>(0x80070005); },
       WmiNamespace::RootCimv2,
       {"Could not set CIMV2 proxy blanket. Error code = 0x80070005"},
       false},
      {"blanket WMI",
       [](FakeWorld& w) { w.blanket_status = static_cast<int32_t>(0x80070005); },
       WmiNamespace::RootWmi,
       {"Could not set WMI proxy blanket. Error code = 0x80070005"},
       false},
      {"query",
       [](FakeWorld& w) { w.exec_status = static_cast<int32_t>(0x80041017); },
       WmiNamespace::RootCimv2,
       {std::string(kExecQueryFailedMessage) + "80041017"},
       true},
      {"selector", [](FakeWorld&) {}, static_cast<WmiNamespace>(2), {kInvalidServiceLine}, true},
  };
  for (const Case& c : cases) {
    Bench bench;
    c.set(bench.world);
    std::unique_ptr<SessionSteps> session = bench.Open(10000);
    EXPECT_TRUE(session->Query(c.ns, u"SELECT a FROM b").empty()) << c.what;
    EXPECT_EQ(bench.out.lines, c.lines) << c.what;
    if (std::string(c.what) == "selector") {
      EXPECT_EQ(bench.world.Calls(), std::vector<std::string>{"locator"}) << "nothing connected";
    }
    EXPECT_EQ(session->ready(), c.ready_after) << c.what;
    EXPECT_FALSE(session->ran_out()) << c.what;
    // An emptied session queries silently, in either namespace, and lets go
    // of what it held at once.
    (void)session->Query(WmiNamespace::RootWmi, u"SELECT a FROM b");
    if (!c.ready_after) {
      EXPECT_EQ(bench.out.lines, c.lines) << c.what << ": silent afterwards";
      // (A locator not made holds nothing to let go of.)
      if (std::string(c.what) != "locator") {
        EXPECT_EQ(bench.world.Calls().back(), "release") << c.what;
      }
    }
  }
}

TEST(SessionSteps, AThreadThatCannotStartIsALocatorFailureAndTheTurnGoesAtOnce) {
  Bench bench;
  bench.starter.refuse = true;
  std::unique_ptr<SessionSteps> session = bench.Open();
  EXPECT_FALSE(session->ready());
  EXPECT_EQ(bench.out.lines,
            std::vector<std::string>{std::string(kLocatorFailedMessage) + "80070008"});
  EXPECT_TRUE(TurnFree(bench.turns));
  EXPECT_TRUE(bench.world.Calls().empty());
}

// A thread that had not begun the opening when its caller gave up never
// enters WMI for it: it only releases and lets the turn go.
TEST(SessionSteps, AStepGivenUpBeforeItBeganNeverRuns) {
  Bench bench;
  bench.world.start_gate.Close();
  {
    std::unique_ptr<SessionSteps> session = bench.Open();
    EXPECT_TRUE(session->ran_out());
  }
  EXPECT_EQ(bench.out.lines, std::vector<std::string>{kTimedOutLine});
  bench.world.start_gate.Open();
  EXPECT_TRUE(Eventually([&] { return TurnFree(bench.turns); }));
  EXPECT_EQ(bench.world.Calls(), std::vector<std::string>{"release"});
}

TEST(StepLine, ARunAfterTheLineWasGivenUpOrPastItsDeadlineIsNotTaken) {
  StepLine line;
  Gate gate;
  gate.Close();
  std::thread server([&] { line.Serve(); });
  int ran = 0;
  EXPECT_FALSE(line.Run([&] { ++ran; }, steady_clock::now())) << "deadline passed";
  EXPECT_FALSE(line.Run([&] { gate.Pass(); }, steady_clock::now() + milliseconds(50)));
  EXPECT_TRUE(line.abandoned());
  EXPECT_FALSE(line.Run([&] { ++ran; }, steady_clock::now() + kLong)) << "given up";
  line.Finish([&] { ++ran; });
  gate.Open();
  server.join();
  EXPECT_EQ(ran, 1) << "only the last step ran after the one given up";
}

// Kept, one thread serves session after session; let go, it ends when idle
// and is joined; unkept, each session's thread ends after it.
TEST(SessionHost, AKeptThreadServesEverySessionAndEndsWhenLetGo) {
  Bench bench;
  bench.host.Keep();
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<SessionSteps> session = bench.Open(10000);
    EXPECT_EQ(session->Query(WmiNamespace::RootCimv2, u"SELECT a FROM b").size(), 3u);
    session.reset();
    EXPECT_TRUE(Eventually([&] { return TurnFree(bench.turns); }));
  }
  EXPECT_EQ(bench.starter.started, 1) << "one thread for the three sessions";
  EXPECT_FALSE(bench.starter.ended()) << "kept between them";
  const std::vector<std::thread::id> threads = bench.world.Threads();
  for (std::thread::id id : threads) EXPECT_EQ(id, threads.front());
  bench.host.Unkeep();
  EXPECT_TRUE(bench.starter.joined) << "idle, it ended at once and was joined";

  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<SessionSteps> session = bench.Open(10000);
    session.reset();
    EXPECT_TRUE(Eventually([&] { return bench.starter.ended(); }))
        << "unkept, it ends after its session";
  }
  EXPECT_EQ(bench.starter.started, 3);
  EXPECT_TRUE(bench.out.lines.empty());
}

// A thread still inside a session its caller gave up is not waited for when
// let go: it ends by itself once out.
TEST(SessionHost, LettingGoDoesNotWaitForAThreadInsideAGivenUpSession) {
  Bench bench;
  bench.host.Keep();
  bench.world.locator_gate.Close();
  {
    std::unique_ptr<SessionSteps> session = bench.Open();
    EXPECT_TRUE(session->ran_out());
  }
  const auto start = steady_clock::now();
  bench.host.Unkeep();
  EXPECT_LT(steady_clock::now() - start, milliseconds(kCloseBoundMs) / 2);
  EXPECT_FALSE(bench.starter.joined);
  bench.world.locator_gate.Open();
  EXPECT_TRUE(Eventually([&] { return bench.starter.ended(); }));
  EXPECT_TRUE(TurnFree(bench.turns));
}

}  // namespace
}  // namespace qv::wmi
