#include "vmdetect/host_facts_win.h"

#include "win/ntdll_win.h"

namespace qv::vmdetect {
namespace {

// The extended record: a SIZE_T, the basic record, then the flags word.
static_assert(TargetExtendedBasicInformation::kFlagsOffset ==
                  sizeof(SIZE_T) + sizeof(PROCESS_BASIC_INFORMATION),
              "PROCESS_EXTENDED_BASIC_INFORMATION flags");
static_assert(TargetExtendedBasicInformation::kSize ==
                  (TargetExtendedBasicInformation::kFlagsOffset + sizeof(ULONG) + sizeof(SIZE_T) -
                   1) /
                      sizeof(SIZE_T) * sizeof(SIZE_T),
              "PROCESS_EXTENDED_BASIC_INFORMATION size");

constexpr ULONG kProcessBasicInformation = 0;

class FactsCalls final : public HostFactsSource {
 public:
  win::NtStatus QueryProcessBasicInformation(void* record, uint32_t length) override {
    HANDLE process = ::GetCurrentProcess();
    if (!process) return win::kStatusInvalidHandle;
    auto* query = win::NtCalls().NtQueryInformationProcess;
    if (!query) return win::kStatusProcedureNotFound;
    return query(process, kProcessBasicInformation, record, length, nullptr);
  }

  ApplicationAddressRange ApplicationAddresses(bool native) override {
    SYSTEM_INFO info{};
    if (native) {
      ::GetNativeSystemInfo(&info);
    } else {
      ::GetSystemInfo(&info);
    }
    return {reinterpret_cast<uintptr_t>(info.lpMinimumApplicationAddress),
            reinterpret_cast<uintptr_t>(info.lpMaximumApplicationAddress)};
  }
};

}  // namespace

HostFactsSource& SystemHostFacts() {
  static FactsCalls* const source = new FactsCalls();
  return *source;
}

}  // namespace qv::vmdetect
