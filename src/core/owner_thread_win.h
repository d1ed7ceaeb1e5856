// The owner thread of the add-on's state in this process (see owner_thread.h).
#pragma once

namespace qv::win {

// Whether the calling thread is the process's initial thread. Found once, from
// a thread snapshot; should that fail, the first thread that registered the
// module stands in.
bool IsOwnerThread() noexcept;

// Called at each registration of the module.
void NoteRegisteringThread() noexcept;

}  // namespace qv::win
