#include "test/helper/memory_probe_binding.h"
#include "test/helper/functions.h"

#include <windows.h>

#include <map>

#include "win/owners.h"

namespace qv::testhelper {
namespace {

// Pages reserved and committed with VirtualAlloc: the add-on allocates none.
void ReleasePages(void* p) noexcept { ::VirtualFree(p, 0, MEM_RELEASE); }
using unique_pages = qv::win::unique_any<void*, ReleasePages>;

// Released on erase, by id.
std::map<uint32_t, unique_pages> g_regions;
std::map<uint32_t, qv::win::unique_hfile> g_files;
uint32_t g_next_id = 1;

// allocMarkerRegion(word, offset): a committed PAGE_EXECUTE_READWRITE page
// holding the 32-bit word at the byte offset; returns an id for release.
Napi::Value AllocMarkerRegion(const Napi::CallbackInfo& info) {
  const uint32_t word = info[0].As<Napi::Number>().Uint32Value();
  const uint32_t offset = info.Length() > 1 ? info[1].As<Napi::Number>().Uint32Value() & ~3u : 0;
  if (offset > 4092) return info.Env().Null();
  void* p = ::VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
  if (p == nullptr) return info.Env().Null();
  *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) + offset) = word;
  const uint32_t id = g_next_id++;
  g_regions.emplace(id, unique_pages(p));
  return Napi::Number::New(info.Env(), id);
}

void FreeMarkerRegion(const Napi::CallbackInfo& info) {
  g_regions.erase(info[0].As<Napi::Number>().Uint32Value());
}

// holdFile(path): creates and keeps open a file; returns an id for release.
Napi::Value HoldFile(const Napi::CallbackInfo& info) {
  const std::u16string path = info[0].As<Napi::String>().Utf16Value();
  HANDLE h = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()),
                           GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return info.Env().Null();
  const uint32_t id = g_next_id++;
  g_files.emplace(id, qv::win::unique_hfile(h));
  return Napi::Number::New(info.Env(), id);
}

void ReleaseFile(const Napi::CallbackInfo& info) {
  g_files.erase(info[0].As<Napi::Number>().Uint32Value());
}

}  // namespace

Napi::Object MemoryProbe(Napi::Env env) {
  return Functions(env)
      .Add("allocMarkerRegion", AllocMarkerRegion)
      .Add("freeMarkerRegion", FreeMarkerRegion)
      .Add("holdFile", HoldFile)
      .Add("releaseFile", ReleaseFile);
}

}  // namespace qv::testhelper
