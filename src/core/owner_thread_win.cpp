#include "core/owner_thread_win.h"

#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <vector>

#include "core/owner_thread.h"
#include "win/owners.h"
#include "win/runtime_module.h"

namespace qv::core {
namespace {

std::atomic<DWORD> g_first_registrant{0};
std::atomic<DWORD> g_owner_thread{0};

uint64_t CreationTime(DWORD thread_id) {
  win::unique_handle thread(::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, thread_id));
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!thread || !::GetThreadTimes(thread.get(), &created, &exited, &kernel, &user)) return 0;
  return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

DWORD InitialThread() {
  win::unique_hfile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot) return 0;
  const DWORD self = ::GetCurrentProcessId();
  std::vector<ThreadRecord> threads;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Thread32First(snapshot.get(), &entry); more;
       more = ::Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID != self) continue;
    threads.push_back(
        {entry.th32ThreadID, entry.th32OwnerProcessID, CreationTime(entry.th32ThreadID)});
    entry.dwSize = sizeof(entry);
  }
  return InitialThreadOf(self, threads);
}

}  // namespace

void NoteRegisteringThread() noexcept {
  DWORD none = 0;
  (void)g_first_registrant.compare_exchange_strong(none, ::GetCurrentThreadId());
}

const void* HostDefaultLoop() noexcept {
  using DefaultLoopFunction = void*();
  // The host executable's export table does not change while it runs.
  struct HostFunctions {
    win::RuntimeModule host = win::HostExecutable();
    DefaultLoopFunction* default_loop = host.Find<DefaultLoopFunction>("uv_default_loop");
  };
  static const HostFunctions table;
  const auto default_loop = table.default_loop;
  // The host made its default loop before it ran any script, so this only
  // returns it.
  return default_loop != nullptr ? default_loop() : nullptr;
}

bool IsInitialThread() noexcept {
  static const DWORD owner = InitialThread();
  const DWORD current = ::GetCurrentThreadId();
  return owner != 0 ? current == owner : current == g_first_registrant.load();
}

void NoteOwnerThread() noexcept { g_owner_thread.store(::GetCurrentThreadId()); }

bool IsOwnerThread() noexcept {
  const DWORD owner = g_owner_thread.load();
  return owner != 0 ? ::GetCurrentThreadId() == owner : IsInitialThread();
}

}  // namespace qv::core
