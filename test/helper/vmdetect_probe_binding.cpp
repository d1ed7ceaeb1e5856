#include "test/helper/vmdetect_probe_binding.h"
#include "test/helper/functions.h"

#include <windows.h>
#include <cpuid.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/values_binding.h"
#include "test/helper/bench_system.h"
#include "vmdetect/firmware.h"
#include "vmdetect/object_namespace.h"
#include "vmdetect/object_namespace_win.h"
#include "vmdetect/sandboxie.h"
#include "vmdetect/system_api_win.h"
#include "win/ntdll_win.h"

namespace qv::testhelper {
namespace {

// "RSMB" -> 0x52534D42: the name's bytes, big-endian.
uint32_t Provider(const Napi::Value& v) {
  std::string name = v.As<Napi::String>().Utf8Value();
  uint32_t value = 0;
  for (char c : name) value = value << 8 | static_cast<uint8_t>(c);
  return value;
}

// The bytes of one table by GetSystemFirmwareTable, or null.
Napi::Value FirmwareTable(const Napi::CallbackInfo& info) {
  const uint32_t provider = Provider(info[0]);
  const uint32_t id = info[1].As<Napi::Number>().Uint32Value();
  UINT size = ::GetSystemFirmwareTable(provider, id, nullptr, 0);
  if (size == 0) return info.Env().Null();
  std::vector<uint8_t> bytes(size);
  UINT read = ::GetSystemFirmwareTable(provider, id, bytes.data(), size);
  if (read == 0 || read > size) return info.Env().Null();
  return core::Bytes(info.Env(), bytes.data(), read);
}

// The text of one table by GetSystemFirmwareTable, through the add-on's own
// firmware text filter with its NUL separators dropped, as rawData holds it;
// empty when the table cannot be read.
Napi::Value FirmwareText(const Napi::CallbackInfo& info) {
  const uint32_t provider = Provider(info[0]);
  const uint32_t id = info[1].As<Napi::Number>().Uint32Value();
  UINT size = ::GetSystemFirmwareTable(provider, id, nullptr, 0);
  std::vector<uint8_t> bytes(size);
  UINT read = size == 0 ? 0 : ::GetSystemFirmwareTable(provider, id, bytes.data(), size);
  if (read > size) read = 0;
  return core::Text(info.Env(), vmdetect::JoinTokens(vmdetect::SplitFirmwareText(
                                    vmdetect::PrintableFirmwareText(bytes.data(), read))));
}

// The table ids a provider lists, or null when the list cannot be read.
Napi::Value FirmwareTableIds(const Napi::CallbackInfo& info) {
  const uint32_t provider = Provider(info[0]);
  UINT size = ::EnumSystemFirmwareTables(provider, nullptr, 0);
  if (size == 0) return info.Env().Null();
  std::vector<DWORD> ids(size / 4);
  const UINT bytes = static_cast<UINT>(ids.size() * sizeof(DWORD));
  UINT listed = ::EnumSystemFirmwareTables(provider, ids.data(), bytes);
  if (listed == 0 || listed > bytes) return info.Env().Null();
  ids.resize(listed / 4);
  return core::List(info.Env(), ids, [](Napi::Env env, DWORD id) { return core::Number(env, id); });
}

Napi::Value PciKeyNames(const Napi::CallbackInfo& info) {
  std::vector<vmdetect::PciEntry> entries;
  vmdetect::EnumeratePciDevices(vmdetect::SystemRegistryKeyOpener(), vmdetect::SystemCalls(),
                                entries);
  return core::TextList(
      info.Env(), vmdetect::PciKeyNamesByVendor(entries, info[0].As<Napi::Number>().Uint32Value()));
}

// hypervisor(): what the processor itself says, read here with CPUID and not
// through the add-on: {present} from bit 31 of ECX of leaf 1, {vendor} the
// twelve bytes of leaf 0x40000000 (EBX, ECX, EDX) up to a NUL.
Napi::Value Hypervisor(const Napi::CallbackInfo& info) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(1, a, b, c, d);
  const bool present = (c >> 31) & 1u;
  __cpuid(0x40000000, a, b, c, d);
  char id[13] = {};
  std::memcpy(id, &b, 4);
  std::memcpy(id + 4, &c, 4);
  std::memcpy(id + 8, &d, 4);
  Napi::Object o = Napi::Object::New(info.Env());
  (void)o.Set("present", present);
  (void)o.Set("vendor", std::string(id));
  return o;
}

// handleCount(): this process's handles as the system handle table lists
// them (Wine's GetProcessHandleCount answers 0); null when it cannot be read.
Napi::Value HandleCount(const Napi::CallbackInfo& info) {
  uint32_t count = 0;
  if (!CountOwnHandles(count)) return info.Env().Null();
  return Napi::Number::New(info.Env(), count);
}

// A thread that allocates executable-writable regions holding a marker word
// and frees them again, in a loop, while detectVM scans the memory map.
struct RegionChurn {
  std::atomic<bool> running{true};
  std::atomic<uint32_t> cycles{0};
  std::thread thread;
};
std::unique_ptr<RegionChurn> g_churn;

Napi::Value StartRegionChurn(const Napi::CallbackInfo& info) {
  if (g_churn) return Napi::Boolean::New(info.Env(), false);
  g_churn = std::make_unique<RegionChurn>();
  RegionChurn* churn = g_churn.get();
  churn->thread = std::thread([churn] {
    while (churn->running.load()) {
      void* regions[8] = {};
      for (void*& p : regions) {
        p = ::VirtualAlloc(nullptr, 64 * 1024, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
        if (p) static_cast<uint32_t*>(p)[1000] = 0x786F6273;
      }
      for (void* p : regions) {
        if (p) ::VirtualFree(p, 0, MEM_RELEASE);
      }
      ++churn->cycles;
    }
  });
  return Napi::Boolean::New(info.Env(), true);
}

// stopRegionChurn() -> the number of allocate-and-free cycles it made.
Napi::Value StopRegionChurn(const Napi::CallbackInfo& info) {
  if (!g_churn) return info.Env().Null();
  g_churn->running = false;
  g_churn->thread.join();
  const uint32_t cycles = g_churn->cycles.load();
  g_churn.reset();
  return Napi::Number::New(info.Env(), cycles);
}

// A synchronous anonymous pipe whose read end has a read pending on a thread
// of this process, and a name query of that read end on another thread.
struct PendingPipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  std::thread reader;
  std::thread asker;
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> answers{0};
};
std::unique_ptr<PendingPipe> g_pipe;

// holdPendingPipeRead() -> whether name queries of the read end stop being
// answered once its read is pending (they block on Windows). The asker asks
// again and again, so a query made before the reader got into ReadFile
// does not decide.
Napi::Value HoldPendingPipeRead(const Napi::CallbackInfo& info) {
  if (g_pipe) return info.Env().Null();
  auto pipe = std::make_unique<PendingPipe>();
  if (!::CreatePipe(&pipe->read, &pipe->write, nullptr, 0)) return info.Env().Null();
  PendingPipe* p = pipe.get();
  p->reader = std::thread([p] {
    char byte = 0;
    DWORD got = 0;
    (void)::ReadFile(p->read, &byte, 1, &got, nullptr);
  });
  p->asker = std::thread([p] {
    auto* query = win::NtCalls().NtQueryObject;
    std::vector<uint8_t> buffer(1024);
    while (query && !p->stop) {
      ULONG returned = 0;
      (void)query(p->read, 1, buffer.data(), 1024, &returned);
      ++p->answers;
    }
  });
  // Blocked: no answer for a whole second, within three.
  const ULONGLONG deadline = ::GetTickCount64() + 3000;
  uint32_t last = p->answers;
  ULONGLONG since = ::GetTickCount64();
  bool blocks = false;
  while (::GetTickCount64() < deadline) {
    ::Sleep(10);
    const uint32_t now = p->answers;
    if (now != last) {
      last = now;
      since = ::GetTickCount64();
    } else if (::GetTickCount64() - since >= 1000) {
      blocks = true;
      break;
    }
  }
  if (!blocks) {
    p->stop = true;
    p->asker.join();
  }
  g_pipe = std::move(pipe);
  return Napi::Boolean::New(info.Env(), blocks);
}

// releasePendingPipeRead(): writes the byte the reader waits for and joins both threads.
void ReleasePendingPipeRead(const Napi::CallbackInfo&) {
  if (!g_pipe) return;
  DWORD put = 0;
  const char byte = 1;
  (void)::WriteFile(g_pipe->write, &byte, 1, &put, nullptr);
  g_pipe->reader.join();
  g_pipe->stop = true;
  if (g_pipe->asker.joinable()) g_pipe->asker.join();
  ::CloseHandle(g_pipe->read);
  ::CloseHandle(g_pipe->write);
  g_pipe.reset();
}

}  // namespace

Napi::Object VmdetectProbe(Napi::Env env) {
  return Functions(env)
      .Add("firmwareTable", FirmwareTable)
      .Add("firmwareText", FirmwareText)
      .Add("firmwareTableIds", FirmwareTableIds)
      .Add("pciKeyNames", PciKeyNames)
      .Add("handleCount", HandleCount)
      .Add("hypervisor", Hypervisor)
      .Add("startRegionChurn", StartRegionChurn)
      .Add("stopRegionChurn", StopRegionChurn)
      .Add("holdPendingPipeRead", HoldPendingPipeRead)
      .Add("releasePendingPipeRead", ReleasePendingPipeRead);
}

}  // namespace qv::testhelper
