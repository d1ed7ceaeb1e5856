// The process facts, system information and version behind HostFactsSource.
#pragma once

#include "vmdetect/evidence.h"

namespace qv::vmdetect {

// Stateless, process-wide.
HostFactsSource& SystemHostFacts();

}  // namespace qv::vmdetect
