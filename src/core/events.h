// The names of the events the script callback receives, one constant each
// (core/events.inc).
#pragma once

#include <string_view>

namespace qv::core {

#define QV_EVENT(constant, name) inline constexpr std::string_view constant = name;
#include "core/events.inc"
#undef QV_EVENT

}  // namespace qv::core
