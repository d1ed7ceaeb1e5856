// The sources of one detectVM call on the real system.
#pragma once

#include "vmdetect/audio_endpoints_win.h"
#include "vmdetect/detection.h"
#include "vmdetect/detection_wmi_win.h"
#include "vmdetect/gateway_win.h"
#include "vmdetect/qemu_sources_win.h"

namespace qv::vmdetect {

// Made for one call and dropped with it: its WMI rows are the call's own.
class SystemDetectionSources final : public DetectionSources {
 public:
  SystemDetectionSources();
  HostFactsSource& HostFactsCalls() override;
  SystemApi& Api() override;
  ObjectNamespace& Objects() override;
  RegistryKeyOpener& Registry() override;
  FirmwareQuery& Firmware() override;
  system::ProcessorIdentification& Processor() override;
  PnpDeviceSource& PnpDevices() override { return wmi_; }
  SandboxieSources& Sandboxie() override;
  QemuSources& Qemu() override { return qemu_; }
  AudioEndpointSource& AudioEndpoints() override { return audio_; }
  GatewaySource& Gateways() override { return gateways_; }

 private:
  DetectionWmi wmi_;
  SystemQemuSources qemu_;
  SystemAudioEndpoints audio_;
  SystemGatewaySource gateways_;
};

}  // namespace qv::vmdetect
