// Every row of sysinfo/raw_data_queries.inc, for the tests that walk them.
#pragma once

#include "sysinfo/queries.h"

namespace qv::sysinfo::testing {

inline constexpr RawDataQuery kRawDataQueries[] = {
#define QV_RAW_DATA_QUERY(constant, ns, wql) constant,
#include "sysinfo/raw_data_queries.inc"
#undef QV_RAW_DATA_QUERY
};

}  // namespace qv::sysinfo::testing
