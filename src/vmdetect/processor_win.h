// The processor's CPUID instruction behind ProcessorIdentification.
#pragma once

#include "vmdetect/vendor_probes.h"

namespace qv::vmdetect {

// Stateless, process-wide.
ProcessorIdentification& SystemProcessorIdentification();

}  // namespace qv::vmdetect
