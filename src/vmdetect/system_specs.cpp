#include "vmdetect/system_specs.h"

#include <algorithm>
#include <vector>

namespace qv::vmdetect {

uint64_t SystemSpecsCollector::LowTotalMemory() {
  uint64_t total = 0;
  if (memory_->PhysicalMemoryBytes(total) == 0 && total < kLowMemoryLimit) return total;
  return 0;
}

uint64_t SystemSpecsCollector::LowTotalDiskSpace() {
  uint64_t total = 0;
  if (volume_->WindowsVolumeBytes(total) == 0 && total < kLowDiskLimit) return total;
  return 0;
}

bool SystemSpecsCollector::NoAudioDevices() {
  uint32_t count = 0;
  return audio_->CountEndpoints(count) == 0 && count == 0;
}

SystemSpecs SystemSpecsCollector::CollectSpecs() {
  SystemSpecs specs;
  uint32_t packages = 0;
  uint32_t cores = 0;
  (void)cpu_->CountProcessors(packages, cores);  // after a failure both stay 0
  specs.is_single_core = cores == 1;
  specs.multiple_physical_cpus = packages == 1 ? 0 : static_cast<int32_t>(packages);
  specs.low_total_memory = LowTotalMemory();
  specs.low_total_disk_space = LowTotalDiskSpace();
  specs.no_audio_devices = NoAudioDevices();
  specs.hypervisor_gateway_address = gateway_->IdentifyGateway();
  return specs;
}

uint32_t SystemCpuTopology::CountProcessors(uint32_t& packages, uint32_t& cores) {
  packages = 0;
  cores = 0;
  uint32_t length = 0;
  (void)api_->GetLogicalProcessorInformation(nullptr, &length);
  const uint32_t size_error = api_->GetLastError();
  if (size_error != win::kErrorInsufficientBuffer) return size_error;

  // The length handed back is the bytes these records hold, and only the
  // records the system then wrote are counted: a zeroed record would read as
  // a processor core.
  std::vector<LogicalProcessorRecord> records(length / sizeof(LogicalProcessorRecord));
  length = static_cast<uint32_t>(records.size() * sizeof(LogicalProcessorRecord));
  if (!api_->GetLogicalProcessorInformation(records.data(), &length)) return api_->GetLastError();
  const size_t written = std::min<size_t>(records.size(), length / sizeof(LogicalProcessorRecord));
  for (size_t i = 0; i < written; ++i) {
    if (records[i].relationship == kRelationProcessorPackage) ++packages;
    if (records[i].relationship == kRelationProcessorCore) ++cores;
  }
  return 0;
}

uint32_t SystemWindowsVolume::WindowsVolumeBytes(uint64_t& total) {
  char16_t directory[260] = {};
  const uint32_t length = api_->GetWindowsDirectoryW(directory, 260);
  if (length == 0) {
    // A failure without an error code names no volume either.
    const uint32_t error = api_->GetLastError();
    return error != 0 ? error : win::kErrorInvalidData;
  }
  if (length == 1) return win::kErrorInvalidData;
  for (char16_t& c : directory) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  if (directory[0] < u'A' || directory[0] > u'Z' || directory[1] != u':')
    return win::kErrorInvalidData;

  const char16_t root[] = {directory[0], u':', u'\\', u'\0'};
  uint64_t bytes = 0;
  if (!api_->GetDiskFreeSpaceExW(root, nullptr, &bytes, nullptr)) return api_->GetLastError();
  total = bytes;
  return 0;
}

uint32_t SystemPhysicalMemory::PhysicalMemoryBytes(uint64_t& total) {
  MemoryStatusEx status{};
  status.length = sizeof(MemoryStatusEx);
  if (!api_->GlobalMemoryStatusEx(&status)) return api_->GetLastError();
  total = status.total_phys;
  return 0;
}

}  // namespace qv::vmdetect
