// The process-wide watch engine, running on a Windows thread.
#pragma once

#include "desktop/process_watcher.h"

namespace qv::desktop {

// Created on first use and never destroyed (see watch_win.cpp).
ProcessWatcher& Watcher();

}  // namespace qv::desktop
