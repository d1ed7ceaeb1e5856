// The raw-data collectors. Each runs on the add-on's request thread, touches
// no script value, and reports failures of its sources as empty or missing
// data. The WMI collectors open one session each, as a request's claim on the
// WMI turn, and close it before returning.
#pragma once

#include "sysinfo/raw_data.h"

namespace qv::sysinfo {

CpuRawData CollectCpu();
OsRawData CollectOs();
SystemRawData CollectSystem();
RowsRawData CollectProcesses();
GraphicsRawData CollectGraphics();
RowsRawData CollectFsSize();
BatteryRawData CollectBattery();
WifiRawData CollectWifi();
RegistryRawData CollectRegistry();
// Adds the process's loaded modules to the process-wide list.
void CollectLoadedModules();

}  // namespace qv::sysinfo
