// The keyboard and mouse hooks' decisions, per event, against a baseline of
// the same call shape that decides nothing. Windows removes a low-level hook
// whose procedure is too slow, so these sit on the hottest path the add-on has.
// Heap allocations per event are counted too: a passed key must allocate none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "lockdown/key_decision.h"
#include "lockdown/mouse_decision.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using qv::lockdown::DecideKeyEvent;
using qv::lockdown::DecideMouse;

constexpr uint32_t kTab = 0x09, kLetterA = 0x41, kPrintScreen = 0x2C, kLeftWindows = 0x5B;

template <typename Body>
void RunCountingAllocations(benchmark::State& state, Body&& body) {
  const uint64_t before = g_allocations.load();
  for (auto _ : state) body();
  state.counters["allocs_per_event"] =
      benchmark::Counter(static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}

// Baseline: the same hook-shaped call, deciding nothing.
void BM_Baseline_KeyEvent(benchmark::State& state) {
  uint32_t key = kLetterA;
  RunCountingAllocations(state, [&] {
    benchmark::DoNotOptimize(key);
    bool ctrl = false;
    benchmark::DoNotOptimize(ctrl);
    benchmark::DoNotOptimize(qv::lockdown::KeyDecision{key == 0xFFFF && ctrl, {}});
  });
}

// The Ctrl read stands in for a system call: only Esc may make it.
void FailIfCtrlRead(benchmark::State& state, uint64_t reads) {
  if (reads != 0) state.SkipWithError("a key other than Esc read the Ctrl state");
}

void BM_Key_Passed(benchmark::State& state) {
  uint32_t key = kLetterA, flags = 0;
  uint64_t reads = 0;
  RunCountingAllocations(state, [&] {
    benchmark::DoNotOptimize(key);
    benchmark::DoNotOptimize(flags);
    benchmark::DoNotOptimize(DecideKeyEvent(0, key, flags, [&] { return ++reads == 0; }));
  });
  FailIfCtrlRead(state, reads);
}

void BM_Key_PassedTab(benchmark::State& state) {
  uint32_t key = kTab, flags = 0;
  uint64_t reads = 0;
  RunCountingAllocations(state, [&] {
    benchmark::DoNotOptimize(key);
    benchmark::DoNotOptimize(DecideKeyEvent(0, key, flags, [&] { return ++reads == 0; }));
  });
  FailIfCtrlRead(state, reads);
}

void BM_Key_Blocked(benchmark::State& state) {
  uint32_t keys[] = {kTab, kPrintScreen, kLeftWindows};
  uint32_t flags[] = {qv::lockdown::kAltDownFlag, 0, 0};
  size_t i = 0;
  uint64_t reads = 0;
  RunCountingAllocations(state, [&] {
    const size_t k = i++ % 3;
    benchmark::DoNotOptimize(DecideKeyEvent(0, keys[k], flags[k], [&] { return ++reads == 0; }));
  });
  FailIfCtrlRead(state, reads);
}

void BM_Baseline_MouseEvent(benchmark::State& state) {
  uint32_t message = 0x0201;
  RunCountingAllocations(state, [&] {
    benchmark::DoNotOptimize(message);
    benchmark::DoNotOptimize(qv::lockdown::MouseDecision{message == 0, false});
  });
}

void BM_Mouse_Move(benchmark::State& state) {
  uint32_t message = qv::lockdown::kMouseMoveMessage;
  uint64_t queries = 0;
  RunCountingAllocations(state, [&] {
    benchmark::DoNotOptimize(message);
    benchmark::DoNotOptimize(DecideMouse(0, message, 1234, true, [&] { return static_cast<uint32_t>(++queries); }));
  });
  if (queries != 0) state.SkipWithError("movement queried the window under the pointer");
}

void BM_Mouse_ClickElsewhere(benchmark::State& state) {
  uint32_t message = 0x0201;  // WM_LBUTTONDOWN
  RunCountingAllocations(state, [&] {
    benchmark::DoNotOptimize(message);
    benchmark::DoNotOptimize(DecideMouse(0, message, 1234, true, [] { return 5678u; }));
  });
}

BENCHMARK(BM_Baseline_KeyEvent);
BENCHMARK(BM_Key_Passed);
BENCHMARK(BM_Key_PassedTab);
BENCHMARK(BM_Key_Blocked);
BENCHMARK(BM_Baseline_MouseEvent);
BENCHMARK(BM_Mouse_Move);
BENCHMARK(BM_Mouse_ClickElsewhere);

}  // namespace

BENCHMARK_MAIN();
