#include "vmdetect/system_api_win.h"

#include <windows.h>
#include <mmdeviceapi.h>
#include <objbase.h>

#include <cstddef>

#include "win/heap_win.h"
#include "win/runtime_module.h"

namespace qv::vmdetect {
namespace {

// The neutral records are the system's own under other names.
static_assert(sizeof(Guid) == sizeof(GUID), "GUID layout");
static_assert(sizeof(MemoryStatusEx) == sizeof(MEMORYSTATUSEX), "MEMORYSTATUSEX layout");
static_assert(offsetof(MemoryStatusEx, total_phys) == offsetof(MEMORYSTATUSEX, ullTotalPhys),
              "MEMORYSTATUSEX layout");
static_assert(offsetof(MemoryStatusEx, avail_extended_virtual) ==
                  offsetof(MEMORYSTATUSEX, ullAvailExtendedVirtual),
              "MEMORYSTATUSEX layout");
static_assert(sizeof(LogicalProcessorRecord) == sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION),
              "SYSTEM_LOGICAL_PROCESSOR_INFORMATION layout");
static_assert(offsetof(LogicalProcessorRecord, relationship) ==
                  offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION, Relationship),
              "SYSTEM_LOGICAL_PROCESSOR_INFORMATION layout");
static_assert(sizeof(ULARGE_INTEGER) == sizeof(uint64_t), "ULARGE_INTEGER layout");
static_assert(sizeof(Bool32) == sizeof(BOOL) && sizeof(HResult) == sizeof(HRESULT),
              "integer widths");
static_assert(kRelationProcessorCore == RelationProcessorCore &&
                  kRelationProcessorPackage == RelationProcessorPackage,
              "relationship values");
static_assert(win::kHeapZeroMemory == HEAP_ZERO_MEMORY, "heap flag");

const GUID& AsGuid(const Guid& g) { return *reinterpret_cast<const GUID*>(&g); }

// Not every kernel32 has these (the firmware-table calls came after the
// first 32-bit systems that have the legacy firmware path), so they are
// looked up when first used rather than imported.
struct Kernel32Functions {
  win::RuntimeModule kernel32 = win::Kernel32();
  decltype(&::GetLogicalProcessorInformation) get_logical_processor_information =
      QV_RUNTIME_FUNCTION(kernel32, GetLogicalProcessorInformation);
  decltype(&::GetSystemFirmwareTable) get_system_firmware_table =
      QV_RUNTIME_FUNCTION(kernel32, GetSystemFirmwareTable);
  decltype(&::EnumSystemFirmwareTables) enum_system_firmware_tables =
      QV_RUNTIME_FUNCTION(kernel32, EnumSystemFirmwareTables);
};
const Kernel32Functions& Kernel32Table() {
  static const Kernel32Functions table;
  return table;
}

class ApiCalls final : public win::WithSystemHeap<SystemApi> {
  // What a call the system lacks answers: its failure value, with the error
  // that GetLastError then reports.
  template <typename T>
  static T Missing(T failure) {
    ::SetLastError(ERROR_PROC_NOT_FOUND);
    return failure;
  }

 public:
  Bool32 GetLogicalProcessorInformation(LogicalProcessorRecord* buffer,
                                        uint32_t* returned_length) override {
    static_assert(sizeof(DWORD) == sizeof(uint32_t), "DWORD width");
    auto* const fn = Kernel32Table().get_logical_processor_information;
    if (!fn) return Missing(FALSE);
    return fn(reinterpret_cast<PSYSTEM_LOGICAL_PROCESSOR_INFORMATION>(buffer),
              reinterpret_cast<PDWORD>(returned_length));
  }
  Bool32 GetDiskFreeSpaceExW(const char16_t* directory, uint64_t* free_bytes_available_to_caller,
                             uint64_t* total_number_of_bytes,
                             uint64_t* total_number_of_free_bytes) override {
    return ::GetDiskFreeSpaceExW(reinterpret_cast<LPCWSTR>(directory),
                                 reinterpret_cast<PULARGE_INTEGER>(free_bytes_available_to_caller),
                                 reinterpret_cast<PULARGE_INTEGER>(total_number_of_bytes),
                                 reinterpret_cast<PULARGE_INTEGER>(total_number_of_free_bytes));
  }
  uint32_t GetLastError() override { return ::GetLastError(); }
  Bool32 GlobalMemoryStatusEx(MemoryStatusEx* buffer) override {
    return ::GlobalMemoryStatusEx(reinterpret_cast<LPMEMORYSTATUSEX>(buffer));
  }
  HResult CoInitializeEx(void* reserved, uint32_t co_init) override {
    return ::CoInitializeEx(reserved, co_init);
  }
  HResult CoCreateInstance(const Guid& clsid, void* outer, uint32_t context, const Guid& iid,
                           void** object) override {
    return ::CoCreateInstance(AsGuid(clsid), static_cast<LPUNKNOWN>(outer), context, AsGuid(iid),
                              object);
  }
  void CoUninitialize() override { ::CoUninitialize(); }
  HResult EnumAudioEndpoints(IMMDeviceEnumerator* enumerator, int32_t data_flow,
                             uint32_t state_mask, IMMDeviceCollection** devices) override {
    return enumerator->EnumAudioEndpoints(static_cast<EDataFlow>(data_flow), state_mask, devices);
  }
  HResult GetCount(IMMDeviceCollection* collection, uint32_t* count) override {
    return collection->GetCount(reinterpret_cast<UINT*>(count));
  }
  uint32_t GetSystemFirmwareTable(uint32_t provider, uint32_t table_id, void* buffer,
                                  uint32_t size) override {
    auto* const fn = Kernel32Table().get_system_firmware_table;
    return fn ? fn(provider, table_id, buffer, size) : Missing(0u);
  }
  uint32_t EnumSystemFirmwareTables(uint32_t provider, void* buffer, uint32_t size) override {
    auto* const fn = Kernel32Table().enum_system_firmware_tables;
    return fn ? fn(provider, buffer, size) : Missing(0u);
  }
  uint32_t GetWindowsDirectoryW(char16_t* buffer, uint32_t size) override {
    return ::GetWindowsDirectoryW(reinterpret_cast<LPWSTR>(buffer), size);
  }
};

}  // namespace

SystemApi& SystemCalls() {
  static ApiCalls* const api = new ApiCalls();
  return *api;
}

}  // namespace qv::vmdetect
