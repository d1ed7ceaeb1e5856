// The add-on's request thread (see request_queue.h): started when the first
// environment makes a request, stopped and joined, bounded, when the last
// one that made requests is torn down.
#pragma once

#include "sysinfo/request_queue.h"

namespace qv::sysinfo {

// An environment that makes requests; the thread runs while any does.
// Returns false when the thread cannot be started.
bool RetainRequestThread();
void ReleaseRequestThread();

// Queues a job on the thread (retained by the caller's environment).
void PostRequestJob(RequestJob job);

}  // namespace qv::sysinfo
