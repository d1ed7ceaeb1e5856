// The WQL queries of the raw-data collectors, each a constant with the
// namespace it goes to (sysinfo/raw_data_queries.inc, which the tests walk
// to put every text to the WMI service).
#pragma once

#include "wmi/wmi_value.h"

namespace qv::sysinfo {

struct RawDataQuery {
  wmi::WmiNamespace ns;
  const char16_t* wql;
};

using wmi::WmiNamespace;

#define QV_RAW_DATA_QUERY(constant, ns, wql) \
  inline constexpr RawDataQuery constant{WmiNamespace::ns, wql};
#include "sysinfo/raw_data_queries.inc"
#undef QV_RAW_DATA_QUERY

}  // namespace qv::sysinfo
