// The add-on's one table of ntdll's functions, resolved together on first use
// (a missing export is a null pointer, never a load failure), with the few
// records and helpers their callers share.
#pragma once

#include <windows.h>
#include <winternl.h>

#include "win/runtime_module.h"

namespace qv::win {

using NtQuerySystemInformationFn = LONG NTAPI(ULONG info_class, PVOID buffer, ULONG length,
                                              PULONG return_length);
using NtQueryInformationProcessFn = LONG NTAPI(HANDLE process, ULONG info_class, PVOID buffer,
                                               ULONG length, PULONG return_length);
using NtOpenDirectoryObjectFn = LONG NTAPI(PHANDLE directory, ACCESS_MASK access,
                                           POBJECT_ATTRIBUTES attributes);
using NtQueryDirectoryObjectFn = LONG NTAPI(HANDLE directory, PVOID buffer, ULONG length,
                                            BOOLEAN single_entry, BOOLEAN restart_scan,
                                            PULONG context, PULONG return_length);
using NtOpenKeyFn = LONG NTAPI(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes);
using NtEnumerateKeyFn = LONG NTAPI(HANDLE key, ULONG index, ULONG info_class, PVOID buffer,
                                    ULONG length, PULONG result_length);
using NtQueryVirtualMemoryFn = LONG NTAPI(HANDLE process, PVOID address, ULONG info_class,
                                          PVOID buffer, SIZE_T length, PSIZE_T return_length);
using NtCreateFileFn = LONG NTAPI(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                  PIO_STATUS_BLOCK io_status, PLARGE_INTEGER allocation_size,
                                  ULONG file_attributes, ULONG share_access, ULONG disposition,
                                  ULONG options, PVOID ea_buffer, ULONG ea_length);
using NtQueryObjectFn = LONG NTAPI(HANDLE handle, ULONG info_class, PVOID buffer, ULONG length,
                                   PULONG return_length);
using RtlInitUnicodeStringFn = VOID NTAPI(PUNICODE_STRING destination, PCWSTR source);
using NtCloseFn = LONG NTAPI(HANDLE handle);

// The loader's notification record (the same layout for loads and unloads).
struct DllNotificationData {
  ULONG flags;
  const UNICODE_STRING* full_dll_name;
  const UNICODE_STRING* base_dll_name;
  void* dll_base;
  ULONG size_of_image;
};
constexpr ULONG kDllNotificationLoaded = 1;
using DllNotificationFn = VOID CALLBACK(ULONG reason, const DllNotificationData* data,
                                        void* context);
using LdrRegisterDllNotificationFn = LONG NTAPI(ULONG flags, DllNotificationFn* callback,
                                                void* context, void** cookie);
using LdrUnregisterDllNotificationFn = LONG NTAPI(void* cookie);

// Each entry is named and typed by its function (NtOpenKey: NtOpenKeyFn).
#define QV_NTDLL_ENTRY(Name) Name##Fn* Name = ntdll.Find<Name##Fn>(#Name);
struct NtdllFunctions {
  RuntimeModule ntdll = Ntdll();
  QV_NTDLL_ENTRY(NtQuerySystemInformation)
  QV_NTDLL_ENTRY(NtQueryInformationProcess)
  QV_NTDLL_ENTRY(NtOpenDirectoryObject)
  QV_NTDLL_ENTRY(NtQueryDirectoryObject)
  QV_NTDLL_ENTRY(NtOpenKey)
  QV_NTDLL_ENTRY(NtEnumerateKey)
  QV_NTDLL_ENTRY(NtQueryVirtualMemory)
  QV_NTDLL_ENTRY(NtCreateFile)
  QV_NTDLL_ENTRY(NtQueryObject)
  QV_NTDLL_ENTRY(RtlInitUnicodeString)
  QV_NTDLL_ENTRY(NtClose)
  QV_NTDLL_ENTRY(LdrRegisterDllNotification)
  QV_NTDLL_ENTRY(LdrUnregisterDllNotification)
};
#undef QV_NTDLL_ENTRY
// Resolved once, when the first of them is called.
inline const NtdllFunctions& NtCalls() noexcept {
  static const NtdllFunctions table;
  return table;
}

constexpr ULONG kObjCaseInsensitive = 0x40;

// A counted string of the text (RtlInitUnicodeString); the text must outlive it.
inline UNICODE_STRING CountedName(const wchar_t* text) noexcept {
  UNICODE_STRING name{};
  if (auto* init = NtCalls().RtlInitUnicodeString) init(&name, text);
  return name;
}

// Object attributes of the target's length (24 bytes in a 32-bit process, 48
// in an x64 one): no root, the name (or none), the attributes, no security
// descriptor, no quality of service.
inline OBJECT_ATTRIBUTES ObjectAttributes(UNICODE_STRING* name, ULONG attributes) noexcept {
  OBJECT_ATTRIBUTES oa{};
  oa.Length = sizeof(OBJECT_ATTRIBUTES);
  oa.RootDirectory = nullptr;
  oa.ObjectName = name;
  oa.Attributes = attributes;
  oa.SecurityDescriptor = nullptr;
  oa.SecurityQualityOfService = nullptr;
  return oa;
}
static_assert(sizeof(OBJECT_ATTRIBUTES) == (sizeof(void*) == 8 ? 48 : 24),
              "OBJECT_ATTRIBUTES of the target");

}  // namespace qv::win
