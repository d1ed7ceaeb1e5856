#include "sysinfo/cpu_brand.h"

#include <cstring>

namespace qv::sysinfo {
namespace {

void StoreLittleEndian(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::optional<std::string> ProcessorBrand(system::ProcessorIdentification& cpu) {
  constexpr uint32_t kBase = 0x80000000u, kFirstBrand = 0x80000002u, kLastBrand = 0x80000004u;
  const uint32_t highest = cpu.Cpuid(kBase, 0).eax;
  if (highest < kBase) return std::nullopt;
  uint8_t buffer[48] = {};
  bool any = false;
  // Leaves past the last brand leaf contribute nothing, so the walk stops
  // there (and cannot wrap around when the processor reports 0xFFFFFFFF).
  const uint32_t last = highest < kLastBrand ? highest : kLastBrand;
  for (uint32_t leaf = kBase + 1; leaf <= last; ++leaf) {
    const system::CpuidRegisters r = cpu.Cpuid(leaf, 0);
    if (leaf < kFirstBrand) continue;
    uint8_t* at = buffer + 16 * (leaf - kFirstBrand);
    StoreLittleEndian(at, r.eax);
    StoreLittleEndian(at + 4, r.ebx);
    StoreLittleEndian(at + 8, r.ecx);
    StoreLittleEndian(at + 12, r.edx);
    any = true;
  }
  if (!any) return std::nullopt;
  const void* nul = std::memchr(buffer, 0, sizeof buffer);
  const size_t length =
      nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - buffer) : sizeof buffer;
  return std::string(reinterpret_cast<const char*>(buffer), length);
}

}  // namespace qv::sysinfo
