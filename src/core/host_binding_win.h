// Binding to the Node-API host. Node-API is imported from "node.exe" and bound
// lazily; when the loader asks for that module, it is answered with the host
// executable itself, so the add-on works in a host of any file name (an
// Electron application's executable, for one). The same hook loads the
// system DLLs the add-on imports bound at first use (the IP helper) from
// System32.
#pragma once

namespace qv::win {

// Installs the delay-load hook. Called first thing at registration, before
// the first call binds any of those imports.
void BindToHostExecutable() noexcept;

}  // namespace qv::win
