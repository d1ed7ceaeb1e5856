// The object namespace and the registry's native interface behind the
// lookups' interfaces.
#pragma once

#include "vmdetect/object_namespace.h"

namespace qv::vmdetect {

// Stateless, process-wide.
ObjectNamespace& RealObjectNamespace();
RegistryKeyOpener& RealRegistryKeyOpener();

}  // namespace qv::vmdetect
