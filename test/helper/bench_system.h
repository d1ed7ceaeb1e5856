// Small system reads the bench helper's files share.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/pointer_width.h"
#include "vmdetect/sandboxie.h"
#include "win/ntdll_win.h"

namespace qv::testhelper {

// A FILETIME span (100 ns units) in microseconds.
inline double FileTimeUs(const FILETIME& f) {
  return static_cast<double>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) /
         10.0;
}

// CPU time (user + kernel, µs) the calling thread has used so far.
inline double ThreadCpuUs() {
  FILETIME created, exited, kernel, user;
  if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  return FileTimeUs(kernel) + FileTimeUs(user);
}

// NtQuerySystemInformation of one class into buffer, grown until it fits;
// false when the call fails or the table keeps outgrowing the buffer.
inline bool QuerySystemTable(ULONG information_class, std::vector<uint8_t>& buffer) {
  auto* const query = qv::win::NtCalls().NtQuerySystemInformation;
  if (!query) return false;
  for (int tries = 0; tries < 8; ++tries) {
    ULONG needed = 0;
    const LONG status =
        query(information_class, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == static_cast<LONG>(0xC0000004)) {  // STATUS_INFO_LENGTH_MISMATCH
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 65536));
      continue;
    }
    return status >= 0;
  }
  return false;
}

// This process's handles as the system handle table (class 16) lists them,
// read in the build's layout (Wine's GetProcessHandleCount answers 0); false
// when the table cannot be read.
inline bool CountOwnHandles(uint32_t& count) {
  std::vector<uint8_t> table(1 << 16);
  if (!QuerySystemTable(16, table)) return false;
  // The table's entries carry the low 16 bits of the process id.
  const uint16_t self = static_cast<uint16_t>(::GetCurrentProcessId());
  count = 0;
  for (const vmdetect::HandleEntry& e :
       vmdetect::ParseHandleTable<core::kTargetPointerWidth>(table.data(), table.size()))
    count += e.process_id == self ? 1 : 0;
  return true;
}

}  // namespace qv::testhelper
