// The pointer width of a layout the system fills (the process table, the
// handle table, the extended basic information): 32-bit and 64-bit Windows
// lay the same records out differently. The deciding code reads either, so
// that both are tested on every build; the build's target picks the one the
// add-on reads, never a guess at run time.
#pragma once

#include <cstdint>
#include <type_traits>

namespace qv::core {

enum class PointerWidth : uint8_t { k32 = 4, k64 = 8 };

inline constexpr PointerWidth kTargetPointerWidth =
    sizeof(void*) == 8 ? PointerWidth::k64 : PointerWidth::k32;

// A pointer-sized field of a layout of that width.
template <PointerWidth W>
using PointerWord = std::conditional_t<W == PointerWidth::k64, uint64_t, uint32_t>;

}  // namespace qv::core
