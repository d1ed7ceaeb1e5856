// The WQL queries of the raw-data collectors, with the namespace each goes to.
// One table, so that a test can put every text to the WMI service.
#pragma once

#include "wmi/wmi_value.h"

namespace qv::sysinfo {

struct RawDataQuery {
  wmi::WmiNamespace ns;
  const char16_t* wql;
};

using wmi::WmiNamespace;

inline constexpr RawDataQuery kCpuQuery{WmiNamespace::RootCimv2,
                                        u"SELECT Description FROM Win32_processor"};
inline constexpr RawDataQuery kOsQuery{WmiNamespace::RootCimv2,
                                       u"SELECT Caption FROM Win32_OperatingSystem"};
inline constexpr RawDataQuery kProductQuery{
    WmiNamespace::RootCimv2, u"SELECT Name, Vendor FROM Win32_ComputerSystemProduct"};
inline constexpr RawDataQuery kFirmwareQuery{
    WmiNamespace::RootCimv2, u"SELECT Version, SerialNumber, SMBIOSBIOSVersion FROM Win32_bios"};
inline constexpr RawDataQuery kProcessesQuery{
    WmiNamespace::RootCimv2, u"SELECT Name, ExecutablePath, CommandLine FROM Win32_Process"};
inline constexpr RawDataQuery kMonitorConnectionQuery{
    WmiNamespace::RootWmi,
    u"SELECT InstanceName, VideoOutputTechnology FROM WmiMonitorConnectionParams"};
inline constexpr RawDataQuery kMonitorBasicDisplayQuery{
    WmiNamespace::RootWmi,
    u"SELECT MaxHorizontalImageSize, MaxVerticalImageSize, InstanceName FROM "
    u"WmiMonitorBasicDisplayParams"};
inline constexpr RawDataQuery kFsSizeQuery{
    WmiNamespace::RootCimv2, u"SELECT Caption, FileSystem, FreeSpace, Size FROM Win32_logicaldisk"};
inline constexpr RawDataQuery kBatteryQuery{
    WmiNamespace::RootCimv2, u"SELECT BatteryStatus, EstimatedChargeRemaining FROM Win32_Battery"};
inline constexpr RawDataQuery kNetworkAdaptersQuery{
    WmiNamespace::RootCimv2,
    u"SELECT NetConnectionID, GUID from win32_networkadapter WHERE GUID IS NOT NULL"};

inline constexpr RawDataQuery kRawDataQueries[] = {
    kCpuQuery,
    kOsQuery,
    kProductQuery,
    kFirmwareQuery,
    kProcessesQuery,
    kMonitorConnectionQuery,
    kMonitorBasicDisplayQuery,
    kFsSizeQuery,
    kBatteryQuery,
    kNetworkAdaptersQuery,
};

}  // namespace qv::sysinfo
