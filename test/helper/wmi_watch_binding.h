#pragma once

#include <napi.h>

#include <cstdint>

namespace qv::testhelper {

// Watches the add-on's WMI sessions from outside it: the helper patches the
// add-on module's import table (its calls of CoCreateInstance) and the WMI
// interfaces' method tables, counts per thread the WMI locators it creates
// (one per session), the namespaces it connects and the result objects it is
// given, and can hold a
// session of another thread at a known point (its locator created, its turn
// held) until released.
Napi::Object WmiWatch(Napi::Env env);

// The WMI locators created since the start, on every thread, as tally()
// counts them: the sessions opened in a watched module.
uint32_t WmiSessionsOpened();

}  // namespace qv::testhelper
