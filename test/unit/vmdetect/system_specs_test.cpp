#include "vmdetect/system_specs.h"

#include <gtest/gtest.h>

#include <string>

#include "vmdetect/fake_system_api.h"

namespace qv::vmdetect {
namespace {

struct FakeTopology : CpuTopologySource {
  uint32_t packages = 1, cores = 4, error = 0;
  uint32_t CountProcessors(uint32_t& p, uint32_t& c) override {
    if (error) return error;
    p = packages;
    c = cores;
    return 0;
  }
};
struct FakeVolume : SystemVolumeSource {
  uint64_t bytes = 100ull << 30;
  uint32_t error = 0;
  uint32_t WindowsVolumeBytes(uint64_t& total) override {
    total = bytes;  // written even on failure: the collector must not use it
    return error;
  }
};
struct FakeMemory : PhysicalMemorySource {
  uint64_t bytes = 16ull << 30;
  uint32_t error = 0;
  uint32_t PhysicalMemoryBytes(uint64_t& total) override {
    total = bytes;
    return error;
  }
};
struct FakeAudio : AudioEndpointSource {
  uint32_t endpoints = 2;
  HResult status = 0;
  uint32_t seen_before = 99;
  HResult CountEndpoints(uint32_t& count) override {
    seen_before = count;
    count = endpoints;
    return status;
  }
};
struct FakeGateway : GatewayIdentifier {
  std::string text;
  std::string IdentifyGateway() override { return text; }
};

class CollectorTest : public ::testing::Test {
 protected:
  SystemSpecs Collect() {
    return SystemSpecsCollector(&cpu, &volume, &memory, &audio, &gateway).CollectSpecs();
  }
  FakeTopology cpu;
  FakeVolume volume;
  FakeMemory memory;
  FakeAudio audio;
  FakeGateway gateway;
};

TEST_F(CollectorTest, ProcessorTopology) {
  struct Case {
    uint32_t packages, cores, error;
    bool single_core;
    int32_t multiple;
  };
  const Case cases[] = {
      {1, 4, 0, false, 0}, {2, 8, 0, false, 2},   {1, 1, 0, true, 0}, {0, 0, 0, false, 0},
      {4, 1, 0, true, 4},  {2, 1, 122, false, 0},  // unavailable: both counts stay 0
  };
  for (const Case& c : cases) {
    cpu.packages = c.packages;
    cpu.cores = c.cores;
    cpu.error = c.error;
    SystemSpecs s = Collect();
    EXPECT_EQ(s.is_single_core, c.single_core) << c.packages << "/" << c.cores;
    EXPECT_EQ(s.multiple_physical_cpus, c.multiple) << c.packages << "/" << c.cores;
  }
}

TEST_F(CollectorTest, MemoryAndDiskStrictlyBelowTheirLimits) {
  struct Case {
    uint64_t memory;
    uint32_t memory_error;
    uint64_t expected;
  };
  for (const Case& c : {Case{3221225471ull, 0, 3221225471ull}, Case{3221225472ull, 0, 0},
                        Case{1ull << 30, 0, 1ull << 30}, Case{1ull << 30, 8, 0}}) {
    memory.bytes = c.memory;
    memory.error = c.memory_error;
    EXPECT_EQ(Collect().low_total_memory, c.expected) << c.memory;
  }
  for (const Case& c : {Case{42949672959ull, 0, 42949672959ull}, Case{42949672960ull, 0, 0},
                        Case{100ull << 30, 0, 0}, Case{20ull << 30, 13, 0}}) {
    volume.bytes = c.memory;
    volume.error = c.memory_error;
    EXPECT_EQ(Collect().low_total_disk_space, c.expected) << c.memory;
  }
}

TEST_F(CollectorTest, NoAudioDevicesOnlyWhenTheCountIsZero) {
  audio.endpoints = 0;
  EXPECT_TRUE(Collect().no_audio_devices);
  EXPECT_EQ(audio.seen_before, 0u) << "the count starts at 0";
  audio.endpoints = 3;  // disabled or unplugged endpoints count too
  EXPECT_FALSE(Collect().no_audio_devices);
  audio.endpoints = 0;
  audio.status = static_cast<HResult>(0x80010106);  // RPC_E_CHANGED_MODE
  EXPECT_FALSE(Collect().no_audio_devices);
}

TEST_F(CollectorTest, GatewayTextAsIdentifiedEmptyWhenNone) {
  EXPECT_EQ(Collect().hypervisor_gateway_address, "");
  gateway.text = "Slirp | 52:55:0a:00:02:02 | 10.0.2.2";
  EXPECT_EQ(Collect().hypervisor_gateway_address, gateway.text);
}

// SystemApi answers for the measuring sources.
class SpecsApi : public testing::FakeSystemApi {
 public:
  std::vector<uint32_t> relationships;  // the system's records
  uint32_t size_error = win::kErrorInsufficientBuffer;
  int shorten_by = 0;  // records fewer on the second call
  uint32_t error = 0;
  std::u16string windows_directory = u"C:\\windows";
  uint32_t directory_result = UINT32_MAX;  // else what GetWindowsDirectoryW returns
  std::u16string root_asked;
  uint64_t volume_bytes = 0;
  bool volume_fails = false;
  uint32_t memory_length_seen = 0;
  uint64_t memory_bytes = 0;
  bool memory_fails = false;

  uint32_t GetLastError() override { return error; }
  Bool32 GetLogicalProcessorInformation(LogicalProcessorRecord* buffer, uint32_t* length) override {
    const uint32_t needed =
        static_cast<uint32_t>(relationships.size() * sizeof(LogicalProcessorRecord));
    if (!buffer || *length < needed) {
      *length = needed;
      error = size_error;
      return 0;
    }
    const size_t n = relationships.size() - static_cast<size_t>(shorten_by);
    for (size_t i = 0; i < n; ++i) buffer[i].relationship = relationships[i];
    *length = static_cast<uint32_t>(n * sizeof(LogicalProcessorRecord));
    return 1;
  }
  uint32_t GetWindowsDirectoryW(char16_t* buffer, uint32_t size) override {
    if (directory_result != UINT32_MAX) return directory_result;
    if (windows_directory.size() + 1 > size)
      return static_cast<uint32_t>(windows_directory.size() + 1);
    std::copy(windows_directory.begin(), windows_directory.end(), buffer);
    buffer[windows_directory.size()] = u'\0';
    return static_cast<uint32_t>(windows_directory.size());
  }
  Bool32 GetDiskFreeSpaceExW(const char16_t* root, uint64_t* to_caller, uint64_t* total,
                             uint64_t* free) override {
    root_asked = root;
    EXPECT_EQ(to_caller, nullptr);
    EXPECT_EQ(free, nullptr);
    if (volume_fails) {
      error = 3;
      return 0;
    }
    *total = volume_bytes;
    return 1;
  }
  Bool32 GlobalMemoryStatusEx(MemoryStatusEx* status) override {
    memory_length_seen = status->length;
    if (memory_fails) {
      error = 87;
      return 0;
    }
    status->total_phys = memory_bytes;
    return 1;
  }
};

TEST(SystemCpuTopology, CountsPackagesAndCores) {
  SpecsApi api;
  api.relationships = {kRelationProcessorCore,    2 /* cache */,
                       kRelationProcessorCore,    1 /* NUMA */,
                       kRelationProcessorPackage, 2};
  SystemCpuTopology topology(&api);
  uint32_t packages = 9, cores = 9;
  EXPECT_EQ(topology.CountProcessors(packages, cores), 0u);
  EXPECT_EQ(packages, 1u);
  EXPECT_EQ(cores, 2u);
}

TEST(SystemCpuTopology, OnlyTheRecordsWrittenCount) {
  SpecsApi api;
  api.relationships = {kRelationProcessorPackage, kRelationProcessorCore, 2, 2};
  api.shorten_by = 2;  // the zeroed records after them would read as cores
  SystemCpuTopology topology(&api);
  uint32_t packages = 0, cores = 0;
  EXPECT_EQ(topology.CountProcessors(packages, cores), 0u);
  EXPECT_EQ(cores, 1u);
}

TEST(SystemCpuTopology, ASizeQueryFailureIsReturned) {
  SpecsApi api;
  api.relationships = {kRelationProcessorCore};
  api.size_error = 1;  // ERROR_INVALID_FUNCTION
  SystemCpuTopology topology(&api);
  uint32_t packages = 5, cores = 5;
  EXPECT_EQ(topology.CountProcessors(packages, cores), 1u);
  EXPECT_EQ(packages, 0u);
  EXPECT_EQ(cores, 0u);
}

TEST(SystemWindowsVolume, TheWindowsDirectorysDriveRoot) {
  struct Case {
    std::u16string directory;
    uint32_t result;
    uint32_t last_error;
    uint32_t expected;
    std::u16string root;
  };
  const Case cases[] = {
      {u"C:\\windows", UINT32_MAX, 0, 0, u"C:\\"},
      {u"d:\\Windows", UINT32_MAX, 0, 0, u"D:\\"},  // a lower-case drive letter is accepted
      {u"\\\\server\\share", UINT32_MAX, 0, win::kErrorInvalidData, u""},
      {u"1:\\windows", UINT32_MAX, 0, win::kErrorInvalidData, u""},
      {u"C", UINT32_MAX, 0, win::kErrorInvalidData, u""},  // one character
      {u"", 0, 5, 5, u""},                                 // failure with its error code
      {u"", 0, 0, win::kErrorInvalidData, u""},            // failure without one
      {u"", 300, 0, win::kErrorInvalidData, u""},  // needs a larger buffer: nothing was written
  };
  for (const Case& c : cases) {
    SpecsApi api;
    api.windows_directory = c.directory;
    api.directory_result =
        c.result == UINT32_MAX ? (c.directory.size() == 1 ? 1 : UINT32_MAX) : c.result;
    api.error = c.last_error;
    api.volume_bytes = 42949672959ull;
    SystemWindowsVolume volume(&api);
    uint64_t total = 0;
    EXPECT_EQ(volume.WindowsVolumeBytes(total), c.expected)
        << std::string(c.directory.begin(), c.directory.end());
    EXPECT_EQ(api.root_asked, c.root);
    EXPECT_EQ(total, c.expected == 0 ? 42949672959ull : 0u);
  }
  SpecsApi api;
  api.volume_fails = true;
  uint64_t total = 0;
  EXPECT_EQ(SystemWindowsVolume(&api).WindowsVolumeBytes(total), 3u);
}

TEST(SystemPhysicalMemory, TotalPhysicalMemory) {
  SpecsApi api;
  api.memory_bytes = 3221225471ull;
  uint64_t total = 0;
  EXPECT_EQ(SystemPhysicalMemory(&api).PhysicalMemoryBytes(total), 0u);
  EXPECT_EQ(api.memory_length_seen, 64u);
  EXPECT_EQ(total, 3221225471ull);
  api.memory_fails = true;
  EXPECT_EQ(SystemPhysicalMemory(&api).PhysicalMemoryBytes(total), 87u);
}

}  // namespace
}  // namespace qv::vmdetect
