#include "system/processor_win.h"

#include <cpuid.h>

namespace qv::system {
namespace {

class CpuidInstruction final : public ProcessorIdentification {
 public:
  CpuidRegisters Cpuid(uint32_t leaf, uint32_t subleaf) override {
    CpuidRegisters r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
  }
};

}  // namespace

ProcessorIdentification& SystemProcessorIdentification() {
  static CpuidInstruction* const cpu = new CpuidInstruction();
  return *cpu;
}

}  // namespace qv::system
