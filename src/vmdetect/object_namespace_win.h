// The object namespace and the registry's native interface behind the
// lookups' interfaces.
#pragma once

#include "vmdetect/object_namespace.h"

namespace qv::vmdetect {

// Stateless, process-wide.
ObjectNamespace& SystemObjectNamespace();
RegistryKeyOpener& SystemRegistryKeyOpener();

}  // namespace qv::vmdetect
