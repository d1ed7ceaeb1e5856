// The one way the add-on starts a thread on Windows: through the C runtime's
// _beginthreadex, not a bare CreateThread. Every thread body here uses the C++
// runtime, and through it the C runtime, which documents its own start for
// threads that call it (a CreateThread thread may leave its per-thread data
// unset up or unfreed). The bodies keep CreateThread's shape. (The logic that
// also builds on Linux starts its one helper thread with std::thread, whose
// threads the same runtime starts.)
#pragma once

#include <windows.h>
#include <process.h>

#include <cstdint>

#include "win/owners.h"

namespace qv::win {

namespace detail {
template <DWORD(WINAPI* Body)(void*)>
unsigned __stdcall RunThread(void* arg) {
  return static_cast<unsigned>(Body(arg));
}
}  // namespace detail

// Starts Body(arg) on a new thread: its handle, for the caller to join, or an
// empty owner when no thread could be made (an answer, never an abort). id,
// when given, receives the thread's id.
template <DWORD(WINAPI* Body)(void*)>
unique_handle StartThread(void* arg, DWORD* id = nullptr) noexcept {
  unsigned thread_id = 0;
  const uintptr_t handle =
      ::_beginthreadex(nullptr, 0, &detail::RunThread<Body>, arg, 0, &thread_id);
  if (id != nullptr) *id = handle != 0 ? thread_id : 0;
  return unique_handle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace qv::win
