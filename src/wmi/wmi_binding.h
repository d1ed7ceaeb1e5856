// Script forms of WMI values and rows.
#pragma once

#include <napi.h>

#include <vector>

#include "wmi/wmi_value.h"

namespace qv::wmi {

// By type code: numbers for 2, 3, 4, 5, 17, 23, a string for 8, null for
// every other code and for a tag that holds no value.
Napi::Value WmiValueToScript(Napi::Env env, const WmiValue& value);

// A fresh object with one property per column, in the row's (byte-wise) order.
Napi::Value WmiRowToScript(Napi::Env env, const WmiRow& row);

// An array of row objects in list order.
Napi::Value WmiRowsToScript(Napi::Env env, const std::vector<WmiRow>& rows);

}  // namespace qv::wmi
