#pragma once

#include <napi.h>

namespace qv::testhelper {

// Firmware tables read straight from the system, to check detectVM's
// evidence against, and the add-on's PCI enumeration run on its own.
Napi::Object VmdetectProbe(Napi::Env env);

}  // namespace qv::testhelper
