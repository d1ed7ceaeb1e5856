// Binding to the Node-API host. Node-API is imported from "node.exe" and bound
// lazily; when the loader asks for that module, it is answered with the host
// executable itself, so the add-on works in a host of any file name (an
// Electron application's executable, for one). The same hook loads the
// system DLLs the add-on imports bound at first use (the IP helper) from
// System32.
#pragma once

namespace qv::core {

// Installs the delay-load hook. Called first thing at registration, before
// the first call binds any of those imports.
void BindToHostExecutable() noexcept;

// Keeps the module loaded until the process ends, also when the environment
// that loaded it (a Worker's) unloads it. The statically linked thread runtime
// keeps a record, with a duplicated thread handle and an event, for each
// thread it did not start but that entered it (the Worker's own thread enters
// it as the module loads, registering its unwind tables); it frees that record
// when the thread ends, which it hears of only while the module is loaded. A
// module unloaded before its loading thread ended would leave the record's two
// handles open, one pair for each Worker that loaded it first.
void KeepLoadedForProcessLife() noexcept;

}  // namespace qv::core
