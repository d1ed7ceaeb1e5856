// The evidence that several detection probes share, gathered once per
// detectVM call before the first probe, and the host facts recorded at the
// start of every call. Both belong to the call and are handed down to its
// probes, so calls in two environments at once do not mix their findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/pointer_width.h"
#include "win/status.h"

namespace qv::vmdetect {

// One subkey of the registry's PCI enumeration key.
struct PciEntry {
  uint32_t vendor_id = 0;   // hexadecimal value of the key name's characters 4 to 7
  std::u16string key_name;  // at most 260 characters
};

// A text column of a WMI row: present only when its value is text (VT_BSTR)
// and holds a value.
using WmiText = std::optional<std::string>;

// The DeviceID column of every Plug and Play entity WMI reports, in row order.
class PnpDeviceSource {
 public:
  virtual ~PnpDeviceSource() = default;
  virtual std::vector<WmiText> PnpDeviceIds() = 0;
};

// Replaces the list with the device ids that are text.
void GatherPnpDeviceIds(PnpDeviceSource& source, std::vector<std::string>& ids);

struct DetectionEvidence {
  std::vector<PciEntry> pci_entries;        // newest first: each enumerated key went to the head
  std::vector<std::string> pnp_device_ids;  // UTF-8
  std::vector<std::string> firm_tokens;
  std::vector<std::string> rsmb_tokens;
};

struct HostFacts {
  bool wow64 = false;                         // a 32-bit process on a 64-bit system
  uintptr_t minimum_application_address = 0;  // of the system information stored
  uintptr_t maximum_application_address = 0;
};

struct ApplicationAddressRange {
  uintptr_t minimum = 0;
  uintptr_t maximum = 0;
};

// The system calls behind the facts.
class HostFactsSource {
 public:
  virtual ~HostFactsSource() = default;
  // NtQueryInformationProcess(current process, ProcessBasicInformation,
  // record, length, no return length); negative when there is no process handle.
  virtual win::NtStatus QueryProcessBasicInformation(void* record, uint32_t length) = 0;
  // GetNativeSystemInfo when native, else GetSystemInfo.
  virtual ApplicationAddressRange ApplicationAddresses(bool native) = 0;
};

// PROCESS_EXTENDED_BASIC_INFORMATION as Windows of each width fills it: its
// size (pointer-sized) first, then PROCESS_BASIC_INFORMATION (six fields,
// pointer-sized or padded to it), then the flags word, bit 1 of which says
// WOW64. Asked for at another width's size, the query refuses the record.
template <core::PointerWidth W>
struct ExtendedBasicInformationLayout {
  static constexpr size_t kSize = W == core::PointerWidth::k64 ? 64 : 32;
  static constexpr size_t kFlagsOffset = W == core::PointerWidth::k64 ? 56 : 28;
};
using TargetExtendedBasicInformation = ExtendedBasicInformationLayout<core::kTargetPointerWidth>;

// Whether the process runs under WOW64, read through the record of width W;
// false when the query refuses it.
template <core::PointerWidth W>
bool ReadWow64Flag(HostFactsSource& source);
extern template bool ReadWow64Flag<core::PointerWidth::k32>(HostFactsSource&);
extern template bool ReadWow64Flag<core::PointerWidth::k64>(HostFactsSource&);

// Reads the process facts and the system information.
HostFacts RecordHostFacts(HostFactsSource& source);

}  // namespace qv::vmdetect
