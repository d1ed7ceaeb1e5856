// What the owner decision reads from the host process (see owner_thread.h).
#pragma once

namespace qv::core {

// The host's default event loop, from the host executable's own export
// `uv_default_loop` (node.exe and Electron export it), resolved at run time so
// that a host without it still loads the module. Null when the host does not
// export it.
const void* HostDefaultLoop() noexcept;

// The fallback thread test, for a host without that export: whether the
// calling thread is the process's initial thread. Found once, from a thread
// snapshot; should that fail, the first thread that registered the module
// stands in.
bool IsInitialThread() noexcept;

// The thread of the owner environment, once an owner check has found it:
// whether the calling thread is that one. Until then, the fallback thread
// test. For code that runs outside any environment's call (a WMI session
// deciding its place in the queue).
bool IsOwnerThread() noexcept;
void NoteOwnerThread() noexcept;

// Called at each registration of the module.
void NoteRegisteringThread() noexcept;

}  // namespace qv::core
