// The audio endpoint count over SystemApi's COM calls.
#pragma once

#include "vmdetect/system_specs.h"

namespace qv::vmdetect {

class SystemAudioEndpoints final : public AudioEndpointSource {
 public:
  explicit SystemAudioEndpoints(SystemApi* api) : api_(api) {}
  // Initialises COM apartment-threaded on the calling thread and balances
  // it before returning; fails with the system's status on a thread already
  // in the multithreaded apartment.
  HResult CountEndpoints(uint32_t& count) override;

 private:
  SystemApi* api_;
};

}  // namespace qv::vmdetect
