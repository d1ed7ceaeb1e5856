// The process facts, system information and version behind SystemFactsSource.
#pragma once

#include "vmdetect/evidence.h"

namespace qv::vmdetect {

// Stateless, process-wide.
SystemFactsSource& SystemFactsCalls();

}  // namespace qv::vmdetect
