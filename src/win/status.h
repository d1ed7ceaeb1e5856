// The NT status values and Win32 error codes that the add-on's logic tests or
// returns, written without windows.h. A status counts as success when it is 0
// or more.
#pragma once

#include <cstdint>

namespace qv::win {

using NtStatus = int32_t;

constexpr NtStatus kStatusSuccess = 0;
constexpr NtStatus kStatusMoreEntries = 0x00000105;
constexpr NtStatus kStatusUnsuccessful = static_cast<NtStatus>(0xC0000001);
constexpr NtStatus kStatusNotImplemented = static_cast<NtStatus>(0xC0000002);
constexpr NtStatus kStatusInvalidInfoClass = static_cast<NtStatus>(0xC0000003);
constexpr NtStatus kStatusInfoLengthMismatch = static_cast<NtStatus>(0xC0000004);
constexpr NtStatus kStatusAccessViolation = static_cast<NtStatus>(0xC0000005);
constexpr NtStatus kStatusInvalidHandle = static_cast<NtStatus>(0xC0000008);
constexpr NtStatus kStatusInvalidDeviceRequest = static_cast<NtStatus>(0xC0000010);
constexpr NtStatus kStatusBufferTooSmall = static_cast<NtStatus>(0xC0000023);
constexpr NtStatus kStatusIoTimeout = static_cast<NtStatus>(0xC00000B5);
constexpr NtStatus kStatusProcedureNotFound = static_cast<NtStatus>(0xC000007A);
constexpr NtStatus kStatusMemoryNotAllocated = static_cast<NtStatus>(0xC00000A0);
constexpr NtStatus kStatusInvalidParameter = static_cast<NtStatus>(0xC000000D);
constexpr NtStatus kStatusInvalidParameter1 = static_cast<NtStatus>(0xC00000EF);
constexpr NtStatus kStatusInvalidParameter2 = static_cast<NtStatus>(0xC00000F0);

constexpr uint32_t kErrorInvalidData = 13;          // ERROR_INVALID_DATA
constexpr uint32_t kErrorGenFailure = 31;           // ERROR_GEN_FAILURE
constexpr uint32_t kErrorInsufficientBuffer = 122;  // ERROR_INSUFFICIENT_BUFFER

}  // namespace qv::win
