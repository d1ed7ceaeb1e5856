// The system-spec sources over the real SystemApi, and the audio source's
// COM bookkeeping with a SystemApi whose COM calls are scripted.
#include <windows.h>
#include <gtest/gtest.h>
#include <mmdeviceapi.h>

#include <cstring>

#include "vmdetect/audio_endpoints_win.h"
#include "vmdetect/fake_system_api.h"
#include "vmdetect/system_api_win.h"
#include "vmdetect/system_specs.h"

namespace qv::vmdetect {
namespace {

TEST(SystemSpecSources, MeasureThisMachine) {
  SystemApi& api = SystemCalls();
  uint32_t packages = 0, cores = 0;
  ASSERT_EQ(SystemCpuTopology(&api).CountProcessors(packages, cores), 0u);
  EXPECT_GE(packages, 1u);
  EXPECT_GE(cores, 1u);
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  EXPECT_LE(cores, info.dwNumberOfProcessors);

  uint64_t memory = 0;
  ASSERT_EQ(SystemPhysicalMemory(&api).PhysicalMemoryBytes(memory), 0u);
  EXPECT_GT(memory, 0u);

  uint64_t volume = 0;
  ASSERT_EQ(SystemWindowsVolume(&api).WindowsVolumeBytes(volume), 0u);
  wchar_t windows[MAX_PATH] = {};
  ASSERT_GE(::GetWindowsDirectoryW(windows, MAX_PATH), 2u);
  const wchar_t root[] = {windows[0], L':', L'\\', L'\0'};
  ULARGE_INTEGER total{};
  ASSERT_TRUE(::GetDiskFreeSpaceExW(root, nullptr, &total, nullptr));
  EXPECT_EQ(volume, total.QuadPart) << "the capacity of the Windows volume";
}

TEST(SystemAudioEndpoints, CountsAndLeavesComAsItWas) {
  SystemAudioEndpoints audio(&SystemCalls());
  uint32_t count = 12345;
  EXPECT_EQ(audio.CountEndpoints(count), 0);
  EXPECT_NE(count, 12345u);
  // COM was balanced: this thread can still join the multithreaded apartment.
  HRESULT mta = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  EXPECT_EQ(mta, S_OK);
  if (SUCCEEDED(mta)) ::CoUninitialize();
}

TEST(SystemAudioEndpoints, TheEnumeratorsIdentifiers) {
  EXPECT_EQ(std::memcmp(&kClsidMMDeviceEnumerator, &__uuidof(MMDeviceEnumerator), sizeof(GUID)), 0);
  EXPECT_EQ(std::memcmp(&kIidIMMDeviceEnumerator, &__uuidof(IMMDeviceEnumerator), sizeof(GUID)), 0);
}

// Interfaces that only count their releases.
class CountedEnumerator : public IMMDeviceEnumerator {
 public:
  int releases = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(++releases); }
  HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow, DWORD, IMMDeviceCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow, ERole, IMMDevice**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  UnregisterEndpointNotificationCallback(IMMNotificationClient*) override {
    return E_NOTIMPL;
  }
};
class CountedCollection : public IMMDeviceCollection {
 public:
  int releases = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(++releases); }
  HRESULT STDMETHODCALLTYPE GetCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Item(UINT, IMMDevice**) override { return E_NOTIMPL; }
};

class ScriptedCom : public testing::FakeSystemApi {
 public:
  HResult initialize = S_OK, create = S_OK, enumerate = S_OK, get_count = S_OK;
  bool create_hands_back_object = true;
  uint32_t endpoints = 0;
  int uninitializes = 0;
  uint32_t flow_seen = 99, mask_seen = 0, context_seen = 0, coinit_seen = 0;
  CountedEnumerator enumerator;
  CountedCollection collection;

  HResult CoInitializeEx(void*, uint32_t co_init) override {
    coinit_seen = co_init;
    return initialize;
  }
  HResult CoCreateInstance(const Guid&, void*, uint32_t context, const Guid&,
                           void** object) override {
    context_seen = context;
    *object = create_hands_back_object ? static_cast<IMMDeviceEnumerator*>(&enumerator) : nullptr;
    return create;
  }
  void CoUninitialize() override { ++uninitializes; }
  HResult EnumAudioEndpoints(IMMDeviceEnumerator* e, int32_t flow, uint32_t mask,
                             IMMDeviceCollection** out) override {
    EXPECT_EQ(e, &enumerator);
    flow_seen = static_cast<uint32_t>(flow);
    mask_seen = mask;
    *out = enumerate >= 0 ? &collection : nullptr;
    return enumerate;
  }
  HResult GetCount(IMMDeviceCollection* c, uint32_t* count) override {
    EXPECT_EQ(c, &collection);
    *count = endpoints;
    return get_count;
  }
};

TEST(AudioEndpointsBookkeeping, EveryPathReleasesWhatItHoldsAndBalancesCom) {
  {
    ScriptedCom api;
    api.initialize = RPC_E_CHANGED_MODE;
    uint32_t count = 0;
    EXPECT_EQ(SystemAudioEndpoints(&api).CountEndpoints(count), RPC_E_CHANGED_MODE);
    EXPECT_EQ(api.uninitializes, 0) << "COM not initialised here is not uninitialised";
  }
  {
    ScriptedCom api;
    api.create = REGDB_E_CLASSNOTREG;
    uint32_t count = 0;
    EXPECT_EQ(SystemAudioEndpoints(&api).CountEndpoints(count), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(api.enumerator.releases, 1) << "an enumerator handed back with a failure is released";
    EXPECT_EQ(api.uninitializes, 1);
  }
  {
    ScriptedCom api;
    api.enumerate = E_OUTOFMEMORY;
    uint32_t count = 0;
    EXPECT_EQ(SystemAudioEndpoints(&api).CountEndpoints(count), E_OUTOFMEMORY);
    EXPECT_EQ(api.enumerator.releases, 1);
    EXPECT_EQ(api.collection.releases, 0);
    EXPECT_EQ(api.uninitializes, 1);
  }
  {
    ScriptedCom api;
    api.initialize = S_FALSE;  // already initialised on this thread: still balanced
    api.endpoints = 3;
    uint32_t count = 0;
    EXPECT_EQ(SystemAudioEndpoints(&api).CountEndpoints(count), S_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(api.coinit_seen, static_cast<uint32_t>(COINIT_APARTMENTTHREADED));
    EXPECT_EQ(api.context_seen, static_cast<uint32_t>(CLSCTX_ALL));
    EXPECT_EQ(api.flow_seen, static_cast<uint32_t>(eAll));
    EXPECT_EQ(api.mask_seen, static_cast<uint32_t>(DEVICE_STATEMASK_ALL));
    EXPECT_EQ(api.enumerator.releases, 1);
    EXPECT_EQ(api.collection.releases, 1);
    EXPECT_EQ(api.uninitializes, 1);
  }
  {
    ScriptedCom api;
    api.get_count = E_FAIL;
    uint32_t count = 0;
    EXPECT_EQ(SystemAudioEndpoints(&api).CountEndpoints(count), E_FAIL) << "the last call's status";
    EXPECT_EQ(api.collection.releases, 1);
  }
}

}  // namespace
}  // namespace qv::vmdetect
