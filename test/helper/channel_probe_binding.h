#pragma once

#include <napi.h>

namespace qv::testhelper {

// Posts events on the add-on's own event channel from native threads of this
// helper, through the add-on's poster entry point.
Napi::Object ChannelProbe(Napi::Env env);

}  // namespace qv::testhelper
