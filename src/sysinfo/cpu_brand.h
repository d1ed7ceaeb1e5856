// The processor's brand text from the extended CPUID leaves 0x80000002 to
// 0x80000004.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qv::sysinfo {

struct CpuidRegisters {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Runs one CPUID leaf (sub-leaf 0).
using Cpuid = std::function<CpuidRegisters(uint32_t leaf)>;

// The brand bytes up to the first NUL (spaces kept), built from the brand
// leaves the processor has; none when it has none of them.
std::optional<std::string> ProcessorBrand(const Cpuid& cpuid);

}  // namespace qv::sysinfo
