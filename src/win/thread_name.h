// Thread names (SetThreadDescription), seen by debuggers, crash dumps and
// the tests. Resolved at run time: the call exists from Windows 10 1607 on,
// and a missing static import would stop the whole add-on from loading.
#pragma once

namespace qv::win {

// Names the calling thread; false where the system cannot name threads.
bool NameCurrentThread(const wchar_t* name) noexcept;

}  // namespace qv::win
