// Small system reads the bench helper's files share.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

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

}  // namespace qv::testhelper
