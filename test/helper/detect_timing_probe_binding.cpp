// detectVM's steps, run one by one in the order the add-on runs them, each
// timed. The probe and gatherer code is the add-on's own (its vmdetect
// sources are linked into this helper too). The WMI sessions a step opens
// are counted from outside that code, as the tests count the add-on's: the
// WMI watch patches this helper's own import of CoCreateInstance once the
// script has installed it here (wmiWatch.install(helper path)).
// Beside them, the floor: the same steps as bare system calls, each made once.
#include "test/helper/detect_timing_probe_binding.h"
#include "test/helper/wmi_watch_binding.h"

// The socket headers must come before the IP helper's (and bring windows.h).
#include <winsock2.h>
#include <ws2tcpip.h>
// The IP helper's, which need them.
#include <iphlpapi.h>
#include <netioapi.h>
// The rest of the system's.
#include <cpuid.h>
#include <mmdeviceapi.h>
#include <tlhelp32.h>
#include <wbemidl.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vmdetect/detection.h"
#include "vmdetect/detection_win.h"
#include "vmdetect/firmware.h"
#include "vmdetect/signatures.h"
#include "win/ntdll_win.h"
#include "win/owners.h"
#include "wmi/wmi_session_win.h"

namespace {

int64_t Ticks() {
  LARGE_INTEGER t;
  ::QueryPerformanceCounter(&t);
  return t.QuadPart;
}

}  // namespace

namespace qv::testhelper {
namespace {

using namespace qv::vmdetect;

// The add-on's gatherers in their order, named as the floor's steps below.
constexpr const char* kGathererNames[] = {"PCI entries", "firmware tokens", "PnP device ids"};
// Its probes, named by their keys.
constexpr const char* kProbeKeys[] = {
#define QV_DETECTION_PROBE(key, member, type, probe, convert) #key,
#include "vmdetect/detection_probes.inc"
#undef QV_DETECTION_PROBE
};

// stages() -> [{name, kind, us, sessions}] for one detectVM-shaped run (its
// findings are dropped; turning them into the script's object is not a step).
Napi::Value Stages(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  LARGE_INTEGER f;
  ::QueryPerformanceFrequency(&f);
  const double us = 1e6 / static_cast<double>(f.QuadPart);
  Napi::Array out = Napi::Array::New(env);
  uint32_t n = 0;
  auto timed = [&](const char* name, const char* kind, const std::function<void()>& step) {
    Napi::HandleScope scope(env);
    const uint32_t sessions_before = WmiSessionsOpened();
    const int64_t t0 = Ticks();
    step();
    const int64_t t1 = Ticks();
    const uint32_t sessions = WmiSessionsOpened() - sessions_before;
    Napi::Object o = Napi::Object::New(env);
    (void)o.Set("name", name);
    (void)o.Set("kind", kind);
    (void)o.Set("us", static_cast<double>(t1 - t0) * us);
    (void)o.Set("sessions", sessions);
    (void)out.Set(n++, o);
  };

  // The export's own rows, in its order, on one call's state.
  if (kEvidenceGatherers.size() != std::size(kGathererNames)) {
    Napi::Error::New(env, "the gatherers changed: name each in kGathererNames")
        .ThrowAsJavaScriptException();
    return Napi::Value();
  }
  auto sources = std::make_unique<SystemDetectionSources>();
  std::unique_ptr<DetectionCall> call;
  timed("system facts", "gatherer", [&] { call = std::make_unique<DetectionCall>(*sources); });
  for (size_t i = 0; i < kEvidenceGatherers.size(); ++i)
    timed(kGathererNames[i], "gatherer", [&] { kEvidenceGatherers[i](*call); });
  for (size_t i = 0; i < kFindingProbes.size(); ++i)
    timed(kProbeKeys[i], "probe", [&] { kFindingProbes[i](*call); });
  // Dropping the call's state belongs to the call too.
  timed("end of call", "gatherer", [&] {
    call.reset();
    sources.reset();
  });
  return out;
}

// The floor of one detectVM call: the system calls and queries it must make,
// each made once, with buffers large enough at the first try, in the steps
// of the add-on's rows. Steps that only read what an earlier one gathered
// make no call of their own.
class Floor {
 public:
  using Step = std::pair<const char*, std::function<void()>>;
  std::vector<Step> Steps() {
    return {
        {"system facts", [this] { Facts(); }},
        {"PCI entries", [this] { PciKeys(); }},
        {"firmware tokens",
         [this] {
           KernelTable(kProviderRsmb, 0);
           KernelTable(kProviderFirm, kFirmLowArea);
           KernelTable(kProviderFirm, kFirmHighArea);
         }},
        // The call's one WMI session, opened and closed by its first WMI use.
        {"PnP device ids",
         [this] {
           Connect();
           Query(u"SELECT DeviceID FROM Win32_PnPEntity", L"DeviceID");
           Query(u"SELECT Model, DeviceID FROM Win32_DiskDrive WHERE Model LIKE '%QEMU%'",
                 L"Model");
           Query(u"SELECT BIOSVersion, SMBIOSBIOSVersion FROM Win32_Bios", L"SMBIOSBIOSVersion");
           services_.reset();
           locator_.reset();
           com_.reset();
         }},
        {"virtualBox",
         [this] {
           Cpuid();
           Walk(L"\\Device");
           Walk(L"\\Driver");
         }},
        {"vmware", [this] { Cpuid(); }},
        {"parallels", [this] { Cpuid(); }},
        {"hyperV", [] {}},
        {"sandboxie",
         [this] {
           Walk(L"\\RPC Control");
           OpenOnly(L"\\Sandbox");
           for (const wchar_t* name : {L"Sandboxie_SingleInstanceMutex_Control",
                                       L"SBIE_BOXED_ServiceInitComplete_Mutex1"})
             win::unique_handle mutex(::CreateMutexW(nullptr, FALSE, name));
         }},
        {"qemu",
         [this] {
           for (const RegistryValueRef& ref : kEmulatorRegistryValues) RegistryValue(ref);
           Processes();
         }},
        {"systemSpecs", [this] { Specs(); }},
        {"acpiTable", [this] { Acpi(); }},
        {"rawData", [] {}},
        {"end of call", [] {}},
    };
  }

 private:
  // The extended record at the build's width (at the other width the system
  // refuses it before doing the work), then the address range of the
  // system the process runs on.
  void Facts() {
    using Layout = TargetExtendedBasicInformation;
    uint8_t extended[Layout::kSize] = {};
    extended[0] = Layout::kSize;
    const bool wow64 = win::NtCalls().NtQueryInformationProcess(::GetCurrentProcess(), 0, extended,
                                                                Layout::kSize, nullptr) >= 0 &&
                       (LoadLe32(extended + Layout::kFlagsOffset) & 0x2) != 0;
    SYSTEM_INFO info;
    if (wow64) {
      ::GetNativeSystemInfo(&info);
    } else {
      ::GetSystemInfo(&info);
    }
  }
  void PciKeys() {
    UNICODE_STRING name =
        win::CountedName(L"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\PCI");
    OBJECT_ATTRIBUTES oa = win::ObjectAttributes(&name, win::kObjCaseInsensitive);
    HANDLE raw = nullptr;
    if (win::NtCalls().NtOpenKey(&raw, KEY_ENUMERATE_SUB_KEYS, &oa) < 0) return;
    win::unique_nt_handle key(raw);
    for (ULONG index = 0;; ++index) {
      ULONG length = 0;
      if (win::NtCalls().NtEnumerateKey(key.get(), index, 0, buffer_, sizeof buffer_, &length) < 0)
        break;
    }
  }
  void KernelTable(uint32_t provider, uint32_t id) {
    StoreLe32(buffer_, provider);
    StoreLe32(buffer_ + 4, kFirmwareActionGet);
    StoreLe32(buffer_ + 8, id);
    StoreLe32(buffer_ + 12, sizeof buffer_);
    ULONG returned = 0;
    (void)win::NtCalls().NtQuerySystemInformation(76, buffer_, sizeof buffer_, &returned);
  }
  void Cpuid() {
    unsigned a, b, c, d;
    __cpuid_count(1, 0, a, b, c, d);
    __cpuid_count(0x40000000, 0, a, b, c, d);
  }
  // One query per entry, as on a system that refuses bulk reads (Wine).
  void Walk(const wchar_t* path) {
    UNICODE_STRING name = win::CountedName(path);
    OBJECT_ATTRIBUTES oa = win::ObjectAttributes(&name, win::kObjCaseInsensitive);
    HANDLE raw = nullptr;
    if (win::NtCalls().NtOpenDirectoryObject(&raw, 1, &oa) < 0) return;
    win::unique_nt_handle directory(raw);
    ULONG context = 0;
    for (;;) {
      ULONG returned = 0;
      if (win::NtCalls().NtQueryDirectoryObject(directory.get(), buffer_, sizeof buffer_, TRUE,
                                                FALSE, &context, &returned) < 0)
        break;
    }
  }
  void OpenOnly(const wchar_t* path) {
    UNICODE_STRING name = win::CountedName(path);
    OBJECT_ATTRIBUTES oa = win::ObjectAttributes(&name, win::kObjCaseInsensitive);
    HANDLE raw = nullptr;
    if (win::NtCalls().NtOpenDirectoryObject(&raw, 1, &oa) >= 0)
      win::unique_nt_handle directory(raw);
  }
  // One session to ROOT\CIMV2, the only namespace detectVM asks.
  void Connect() {
    com_.emplace(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    if (FAILED(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWbemLocator, locator_.put_void())))
      return;
    win::unique_bstr resource(
        ::SysAllocString(qv::wmi::NamespaceResource(qv::wmi::WmiNamespace::RootCimv2)));
    if (FAILED(locator_->ConnectServer(resource.get(), nullptr, nullptr, nullptr, 0, nullptr,
                                       nullptr, services_.put())))
      return;
    (void)::CoSetProxyBlanket(services_.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                              RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                              EOAC_NONE);
  }
  void Query(const char16_t* wql, const wchar_t* column) {
    if (!services_) return;
    win::unique_bstr language(::SysAllocString(L"WQL"));
    win::unique_bstr text(::SysAllocString(reinterpret_cast<const wchar_t*>(wql)));
    win::com_ptr<IEnumWbemClassObject> rows;
    if (FAILED(services_->ExecQuery(language.get(), text.get(),
                                    WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                    rows.put())))
      return;
    for (;;) {
      win::com_ptr<IWbemClassObject> row;
      ULONG returned = 0;
      if (rows->Next(static_cast<LONG>(WBEM_INFINITE), 1, row.put(), &returned) != WBEM_S_NO_ERROR)
        break;
      win::unique_variant value;
      (void)row->Get(column, 0, value.put(), nullptr, nullptr);
    }
  }
  void RegistryValue(const RegistryValueRef& ref) {
    const std::wstring key(ref.key_path.begin(), ref.key_path.end());
    const std::wstring value(ref.value_name.begin(), ref.value_name.end());
    DWORD size = sizeof buffer_;
    (void)::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value.c_str(),
                         RRF_RT_REG_SZ | RRF_RT_REG_MULTI_SZ, nullptr, buffer_, &size);
  }
  void Processes() {
    win::unique_hfile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
    }
  }
  void Specs() {
    DWORD length = sizeof buffer_;
    (void)::GetLogicalProcessorInformation(
        reinterpret_cast<PSYSTEM_LOGICAL_PROCESSOR_INFORMATION>(buffer_), &length);
    wchar_t windows[MAX_PATH] = {};
    (void)::GetWindowsDirectoryW(windows, MAX_PATH);
    ULARGE_INTEGER total;
    const wchar_t root[] = {windows[0], L':', L'\\', 0};
    (void)::GetDiskFreeSpaceExW(root, nullptr, &total, nullptr);
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    (void)::GlobalMemoryStatusEx(&memory);
    {
      win::unique_couninitialize_call com(
          SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
      win::com_ptr<IMMDeviceEnumerator> devices;
      if (SUCCEEDED(::CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                       __uuidof(IMMDeviceEnumerator), devices.put_void()))) {
        win::com_ptr<IMMDeviceCollection> all;
        UINT count = 0;
        if (SUCCEEDED(devices->EnumAudioEndpoints(eAll, DEVICE_STATEMASK_ALL, all.put())))
          (void)all->GetCount(&count);
      }
    }
    ULONG size = sizeof buffer_;
    (void)::GetAdaptersAddresses(AF_INET, GAA_FLAG_INCLUDE_GATEWAYS, nullptr,
                                 reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer_), &size);
    PMIB_IPNET_TABLE2 table = nullptr;
    if (::GetIpNetTable2(AF_INET, &table) == NO_ERROR) ::FreeMibTable(table);
  }
  void Acpi() {
    const UINT listed = ::EnumSystemFirmwareTables(kProviderAcpi, buffer_, sizeof buffer_);
    if (listed == 0 || listed > sizeof buffer_) return;
    std::vector<uint32_t> ids(listed / 4);
    std::memcpy(ids.data(), buffer_, ids.size() * 4);
    for (uint32_t id : ids)
      (void)::GetSystemFirmwareTable(kProviderAcpi, id, buffer_, sizeof buffer_);
  }

  alignas(8) uint8_t buffer_[256 * 1024];
  std::optional<win::unique_couninitialize_call> com_;
  win::com_ptr<IWbemLocator> locator_;
  win::com_ptr<IWbemServices> services_;
};

// floor() -> [{name, us}] for the floor's steps, in the rows' order.
Napi::Value FloorStages(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  LARGE_INTEGER f;
  ::QueryPerformanceFrequency(&f);
  const double us = 1e6 / static_cast<double>(f.QuadPart);
  auto floor = std::make_unique<Floor>();
  Napi::Array out = Napi::Array::New(env);
  uint32_t n = 0;
  for (const auto& [name, step] : floor->Steps()) {
    const int64_t t0 = Ticks();
    step();
    const int64_t t1 = Ticks();
    Napi::Object o = Napi::Object::New(env);
    (void)o.Set("name", name);
    (void)o.Set("us", static_cast<double>(t1 - t0) * us);
    (void)out.Set(n++, o);
  }
  return out;
}

}  // namespace

Napi::Object DetectTimingProbe(Napi::Env env) {
  Napi::Object o = Napi::Object::New(env);
  (void)o.Set("stages", Napi::Function::New(env, Stages, "stages"));
  (void)o.Set("floor", Napi::Function::New(env, FloorStages, "floor"));
  return o;
}

}  // namespace qv::testhelper
