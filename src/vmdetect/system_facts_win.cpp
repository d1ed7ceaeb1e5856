#include "vmdetect/system_facts_win.h"

#include "vmdetect/nt_native_win.h"
#include "win/owners.h"

namespace qv::vmdetect {
namespace {

static_assert(sizeof(OsVersionRecord) == sizeof(RTL_OSVERSIONINFOW), "RTL_OSVERSIONINFOW layout");

constexpr ULONG kProcessBasicInformation = 0;
constexpr ACCESS_MASK kAdjustAndQuery = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY;  // 0x28
constexpr DWORD kSeDebugPrivilege = 20;
constexpr LONG kStatusInvalidHandle = static_cast<LONG>(0xC0000008);

class FactsCalls final : public SystemFactsSource {
 public:
  NtStatus QueryProcessBasicInformation(void* record, uint32_t length) override {
    HANDLE process = ::GetCurrentProcess();
    if (!process) return kStatusInvalidHandle;
    auto* query = nt::Ntdll().NtQueryInformationProcess;
    if (!query) return nt::kStatusProcedureNotFound;
    return query(process, kProcessBasicInformation, record, length, nullptr);
  }

  ApplicationAddressRange SystemInfo(bool native) override {
    SYSTEM_INFO info{};
    if (native) {
      ::GetNativeSystemInfo(&info);
    } else {
      ::GetSystemInfo(&info);
    }
    return {reinterpret_cast<uintptr_t>(info.lpMinimumApplicationAddress),
            reinterpret_cast<uintptr_t>(info.lpMaximumApplicationAddress)};
  }

  NtStatus GetVersion(OsVersionRecord* version) override {
    auto* get_version = nt::Ntdll().RtlGetVersion;
    if (!get_version) return nt::kStatusProcedureNotFound;
    return get_version(reinterpret_cast<PRTL_OSVERSIONINFOW>(version));
  }

  void EnableDebugPrivilege() override {
    auto* open_token = nt::Ntdll().NtOpenProcessToken;
    auto* adjust = nt::Ntdll().NtAdjustPrivilegesToken;
    if (!open_token || !adjust) return;
    HANDLE raw_token = nullptr;
    if (open_token(::GetCurrentProcess(), kAdjustAndQuery, &raw_token) < 0 || !raw_token) return;
    win::unique_nt_handle token(raw_token);
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid.LowPart = kSeDebugPrivilege;
    privileges.Privileges[0].Luid.HighPart = 0;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    static_assert(sizeof(privileges) == 16, "one-entry TOKEN_PRIVILEGES");
    (void)adjust(token.get(), FALSE, &privileges, sizeof privileges, nullptr, nullptr);
  }
};

}  // namespace

SystemFactsSource& SystemFactsCalls() {
  static FactsCalls source;
  return source;
}

}  // namespace qv::vmdetect
