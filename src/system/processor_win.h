// The processor's CPUID instruction behind ProcessorIdentification.
#pragma once

#include "system/processor.h"

namespace qv::system {

// Stateless, process-wide.
ProcessorIdentification& SystemProcessorIdentification();

}  // namespace qv::system
