#pragma once

#include <napi.h>

namespace qv::testhelper {

// For the bench command: detectVM's steps one by one, each timed, with the
// WMI sessions each step opens counted and timed.
Napi::Object DetectTimingProbe(Napi::Env env);

}  // namespace qv::testhelper
