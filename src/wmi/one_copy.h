// One copy of the binary per process. Every WMI session of the process takes
// turns (wmi_turns.h), and the turn queue is the binary's own: a second copy
// of the binary, loaded from another path, would have a queue of its own, and
// its sessions would enter WMI beside the first copy's, which Wine's
// in-process WMI does not survive (one cold request from each copy: neither
// settles). So the first copy to register in a process claims it for its
// whole life, and another copy refuses to load with a coded error. The same
// copy registered again (a Worker, a cleared require cache) finds its own
// claim and loads as before.
#pragma once

#include <string>
#include <string_view>

namespace qv::wmi {

// The `code` of the error a second copy throws.
inline constexpr char kSecondCopyCode[] = "ERR_QUORVANE_SECOND_COPY";

// The error's message: which copy refused, and which one the process holds
// (its path, when the claim says it; empty when not).
std::string SecondCopyMessage(std::string_view this_copy, std::string_view loaded);

}  // namespace qv::wmi
