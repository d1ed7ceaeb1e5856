// The processor's identification instruction (CPUID), behind one interface
// so that what is read from its leaves is tested with a fake processor.
#pragma once

#include <cstdint>

namespace qv::system {

struct CpuidRegisters {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
};

class ProcessorIdentification {
 public:
  virtual ~ProcessorIdentification() = default;
  virtual CpuidRegisters Cpuid(uint32_t leaf, uint32_t subleaf) = 0;
};

}  // namespace qv::system
