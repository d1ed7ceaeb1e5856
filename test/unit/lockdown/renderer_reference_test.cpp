#include "lockdown/renderer_reference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace qv::lockdown {
namespace {

// The recorded low 32 bits become the handle each width's process uses:
// unchanged on 32-bit, sign-extended on 64-bit (not zero-extended).
TEST(WindowHandleFromLow32, SignExtendsOn64BitOnly) {
  using core::PointerWidth;
  struct Case {
    uint32_t low;
    uint32_t narrow;
    uint64_t wide;
  };
  const Case cases[] = {
      {0, 0, 0},
      {0x000a1234u, 0x000a1234u, 0x000a1234u},
      {0x7fffffffu, 0x7fffffffu, 0x7fffffffu},
      {0x80000000u, 0x80000000u, 0xffffffff80000000u},
      {0xfffffffeu, 0xfffffffeu, 0xfffffffffffffffeu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowHandleFromLow32<PointerWidth::k32>(c.low), c.narrow) << std::hex << c.low;
    EXPECT_EQ(WindowHandleFromLow32<PointerWidth::k64>(c.low), c.wide) << std::hex << c.low;
  }
}

TEST(RendererRecord, KeepsBothHalvesWhole) {
  const RendererReference cases[] = {
      {0, 0}, {1, 0}, {0, 1}, {0xffffffffu, 0xffffffffu}, {0x80000000u, 0x7fffffffu}, {0x10010, 4}};
  RendererRecord record;
  EXPECT_EQ(record.Load().window, 0u);
  EXPECT_EQ(record.Load().process, 0u);
  for (const RendererReference& c : cases) {
    record.Store(c);
    EXPECT_EQ(record.Load().window, c.window);
    EXPECT_EQ(record.Load().process, c.process);
  }
}

// A reader on another thread, as the hook is, never sees the window of one
// write with the process of another, however the two threads interleave.
TEST(RendererRecord, AReaderNeverSeesAMixedPair) {
  RendererRecord record;
  record.Store({1, 1});
  std::atomic<bool> stop{false};
  std::atomic<bool> saw_one{false};
  std::atomic<bool> saw_two{false};
  std::atomic<long> reads{0};
  std::atomic<long> mixed{0};
  std::thread reader([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      const RendererReference r = record.Load();
      if (r.window != r.process) mixed.fetch_add(1, std::memory_order_relaxed);
      if (r.window == 1) saw_one.store(true, std::memory_order_relaxed);
      if (r.window == 2) saw_two.store(true, std::memory_order_relaxed);
      reads.fetch_add(1, std::memory_order_relaxed);
    }
  });
  // Two writes differing in both halves, taking turns, until the reader has
  // read a million times alongside them; bounded by a count of writes.
  constexpr long kMostWrites = 400'000'000;
  long writes = 0;
  for (; writes < kMostWrites; ++writes) {
    const std::uint32_t v = (writes & 1) != 0 ? 2 : 1;
    record.Store({v, v});
    if ((writes & 0xffff) == 0 && saw_one && saw_two && reads.load() > 1'000'000) break;
  }
  stop = true;
  reader.join();
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_LT(writes, kMostWrites) << "the reader never ran alongside the writes";
}

}  // namespace
}  // namespace qv::lockdown
