// The system's process list, termination and image path, as one instance
// without state of its own. The list is the process table in one call
// (NtQuerySystemInformation), or the toolhelp snapshot where that fails;
// OpenProcess, TerminateProcess and QueryFullProcessImageNameW do the rest.
#pragma once

#include <functional>

#include "system/process_table.h"
#include "system/processes.h"

namespace qv::system {

ProcessApi& SystemProcesses();

// The two sources of the list, each alone (for tests and the bench).
ProcessTableSource& SystemProcessTable();
ProcessOpStatus WalkToolhelpSnapshot(const std::function<void(const ProcessEntry&)>& visit);

}  // namespace qv::system
