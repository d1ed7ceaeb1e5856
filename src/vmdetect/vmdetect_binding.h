// The detectVM export: one call's findings as the script's object, a key per probe;
// and detectVMAsync, the same gathered on the add-on's request thread.
#pragma once

#include <napi.h>

namespace qv::vmdetect {

Napi::Value DetectVM(const Napi::CallbackInfo& info);
// A promise of the same object as DetectVM's: gathered on the add-on's own
// request thread (never the host's pool), converted on the calling thread.
// It never rejects; a host that refuses the request leaves a pending
// exception, as the raw-data requests do.
Napi::Value DetectVMAsync(const Napi::CallbackInfo& info);

}  // namespace qv::vmdetect
