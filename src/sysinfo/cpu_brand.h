// The processor's brand text from the extended CPUID leaves 0x80000002 to
// 0x80000004.
#pragma once

#include <optional>
#include <string>

#include "system/processor.h"

namespace qv::sysinfo {

// The brand bytes up to the first NUL (spaces kept), built from the brand
// leaves the processor has; none when it has none of them.
std::optional<std::string> ProcessorBrand(system::ProcessorIdentification& cpu);

}  // namespace qv::sysinfo
