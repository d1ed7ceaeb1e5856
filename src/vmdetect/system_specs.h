// Hardware traits that detectVM reports as signs of a virtual machine: one
// processor core, several processor packages, little memory, a small
// Windows volume, no audio endpoint at all, a hypervisor's gateway. The
// collector judges; the sources measure.
#pragma once

#include <cstdint>
#include <string>

#include "vmdetect/system_api.h"

namespace qv::vmdetect {

struct SystemSpecs {
  bool is_single_core = false;
  int32_t multiple_physical_cpus = 0;  // the package count when it is not 1
  uint64_t low_total_memory = 0;       // bytes, when below the memory limit
  uint64_t low_total_disk_space = 0;   // bytes of the Windows volume, when below the disk limit
  bool no_audio_devices = false;
  std::string hypervisor_gateway_address;
};

constexpr uint64_t kLowMemoryLimit = 0xC0000000;  // 3 GiB, strictly below is low
constexpr uint64_t kLowDiskLimit = 0xA00000000;   // 40 GiB of capacity, strictly below is low

class CpuTopologySource {
 public:
  virtual ~CpuTopologySource() = default;
  // A Win32 error code, 0 on success.
  virtual uint32_t CountProcessors(uint32_t& packages, uint32_t& cores) = 0;
};

class SystemVolumeSource {
 public:
  virtual ~SystemVolumeSource() = default;
  virtual uint32_t WindowsVolumeBytes(uint64_t& total) = 0;
};

class PhysicalMemorySource {
 public:
  virtual ~PhysicalMemorySource() = default;
  virtual uint32_t PhysicalMemoryBytes(uint64_t& total) = 0;
};

class AudioEndpointSource {
 public:
  virtual ~AudioEndpointSource() = default;
  // A COM status, 0 on success.
  virtual HResult CountEndpoints(uint32_t& count) = 0;
};

class GatewayIdentifier {
 public:
  virtual ~GatewayIdentifier() = default;
  // The recognised gateway's text, or empty.
  virtual std::string IdentifyGateway() = 0;
};

class SystemSpecsCollector {
 public:
  // The sources are not owned and must outlive the collector.
  SystemSpecsCollector(CpuTopologySource* cpu, SystemVolumeSource* volume,
                       PhysicalMemorySource* memory, AudioEndpointSource* audio,
                       GatewayIdentifier* gateway)
      : cpu_(cpu), volume_(volume), memory_(memory), audio_(audio), gateway_(gateway) {}

  uint64_t LowTotalMemory();
  uint64_t LowTotalDiskSpace();
  bool NoAudioDevices();
  SystemSpecs CollectSpecs();

 private:
  CpuTopologySource* cpu_;
  SystemVolumeSource* volume_;
  PhysicalMemorySource* memory_;
  AudioEndpointSource* audio_;
  GatewayIdentifier* gateway_;
};

// The measuring sources over SystemApi.
class SystemCpuTopology final : public CpuTopologySource {
 public:
  explicit SystemCpuTopology(SystemApi* api) : api_(api) {}
  uint32_t CountProcessors(uint32_t& packages, uint32_t& cores) override;

 private:
  SystemApi* api_;
};

class SystemWindowsVolume final : public SystemVolumeSource {
 public:
  explicit SystemWindowsVolume(SystemApi* api) : api_(api) {}
  uint32_t WindowsVolumeBytes(uint64_t& total) override;

 private:
  SystemApi* api_;
};

class SystemPhysicalMemory final : public PhysicalMemorySource {
 public:
  explicit SystemPhysicalMemory(SystemApi* api) : api_(api) {}
  uint32_t PhysicalMemoryBytes(uint64_t& total) override;

 private:
  SystemApi* api_;
};

// The Core Audio device enumerator; the audio source counts its endpoints
// of both directions in every state.
constexpr Guid kClsidMMDeviceEnumerator = {
    0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr Guid kIidIMMDeviceEnumerator = {
    0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr uint32_t kCoinitApartmentThreaded = 0x2;
constexpr uint32_t kClsctxAll = 23;
constexpr int32_t kDataFlowAll = 2;            // eAll
constexpr uint32_t kDeviceStateMaskAll = 0xF;  // active, disabled, not present, unplugged

}  // namespace qv::vmdetect
