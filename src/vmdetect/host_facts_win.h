// The process facts and system information behind HostFactsSource.
#pragma once

#include "vmdetect/evidence.h"

namespace qv::vmdetect {

// Stateless, process-wide.
HostFactsSource& SystemHostFacts();

}  // namespace qv::vmdetect
