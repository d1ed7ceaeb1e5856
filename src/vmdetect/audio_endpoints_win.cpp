#include "vmdetect/audio_endpoints_win.h"

#include <windows.h>
#include <mmdeviceapi.h>

#include "win/owners.h"

namespace qv::vmdetect {

static_assert(kCoinitApartmentThreaded == COINIT_APARTMENTTHREADED && kClsctxAll == CLSCTX_ALL &&
                  kDataFlowAll == eAll && kDeviceStateMaskAll == DEVICE_STATEMASK_ALL,
              "Core Audio constants");

HResult SystemAudioEndpoints::CountEndpoints(uint32_t& count) {
  HResult status = api_->CoInitializeEx(nullptr, kCoinitApartmentThreaded);
  if (status < 0) return status;
  {
    win::com_ptr<IMMDeviceEnumerator> enumerator;
    status = api_->CoCreateInstance(kClsidMMDeviceEnumerator, nullptr, kClsctxAll,
                                    kIidIMMDeviceEnumerator, enumerator.put_void());
    if (status >= 0) {
      win::com_ptr<IMMDeviceCollection> devices;
      status = api_->EnumAudioEndpoints(enumerator.get(), kDataFlowAll, kDeviceStateMaskAll,
                                        devices.put());
      if (status >= 0) status = api_->GetCount(devices.get(), &count);
    }
    // Both interfaces are released here, before COM is uninitialised.
  }
  api_->CoUninitialize();
  return status;
}

}  // namespace qv::vmdetect
