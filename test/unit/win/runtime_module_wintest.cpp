// Modules and functions looked up at run time, against the real loader: what
// is there is found and called, what is not is null, and each origin finds its
// module only where it should (a mapped module is never loaded, a System32
// module never comes from another folder).
#include "win/runtime_module.h"

#include <gtest/gtest.h>

#include <string>

#include "win/owners.h"

namespace qv::win {
namespace {

TEST(RuntimeModule, FindsAndCallsAPresentFunction) {
  const RuntimeModule kernel32 = Kernel32();
  ASSERT_TRUE(kernel32);
  auto* const process_id = QV_RUNTIME_FUNCTION(kernel32, GetCurrentProcessId);
  ASSERT_NE(process_id, nullptr);
  EXPECT_EQ(process_id(), ::GetCurrentProcessId());

  using StatusToErrorFn = ULONG NTAPI(LONG);
  auto* const to_error = Ntdll().Find<StatusToErrorFn>("RtlNtStatusToDosError");
  ASSERT_NE(to_error, nullptr);
  EXPECT_EQ(to_error(static_cast<LONG>(0xC0000022)), static_cast<ULONG>(ERROR_ACCESS_DENIED));

  // This program exports a default loop, as node.exe does.
  using DefaultLoopFn = void*();
  EXPECT_NE(HostExecutable().Find<DefaultLoopFn>("uv_default_loop"), nullptr);
}

TEST(RuntimeModule, AMissingFunctionIsNull) {
  EXPECT_EQ(Kernel32().Find<void()>("QvNoSuchFunction"), nullptr);
  EXPECT_EQ(Ntdll().Find<void()>("QvNoSuchFunction"), nullptr);
  // A function of another module is not this one's.
  EXPECT_EQ(Ntdll().Find<decltype(::GetCurrentProcessId)>("GetCurrentProcessId"), nullptr);
}

TEST(RuntimeModule, AMissingModuleFindsNothing) {
  for (const ModuleOrigin origin : {ModuleOrigin::kMapped, ModuleOrigin::kSystem32}) {
    const RuntimeModule missing(L"qv_no_such_module.dll", origin);
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.Find<void()>("DllMain"), nullptr);
  }
  EXPECT_FALSE(RuntimeModule(nullptr, ModuleOrigin::kSystem32));
}

// A System32 DLL this program does not load on its own (the image helper's
// alpha blending).
constexpr wchar_t kUnloadedSystemDll[] = L"msimg32.dll";

TEST(RuntimeModule, AMappedModuleIsFoundButNeverLoaded) {
  ASSERT_EQ(::GetModuleHandleW(kUnloadedSystemDll), nullptr) << "loaded before the test";
  EXPECT_FALSE(RuntimeModule(kUnloadedSystemDll, ModuleOrigin::kMapped));
  EXPECT_EQ(::GetModuleHandleW(kUnloadedSystemDll), nullptr);
  const RuntimeModule loaded = System32Module(kUnloadedSystemDll);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded.get(), ::GetModuleHandleW(kUnloadedSystemDll));
  EXPECT_NE(QV_RUNTIME_FUNCTION(loaded, AlphaBlend), nullptr);
  // Now it is mapped, and found as such.
  EXPECT_EQ(RuntimeModule(kUnloadedSystemDll, ModuleOrigin::kMapped).get(), loaded.get());
}

void FreeLibraryOf(HMODULE module) noexcept { ::FreeLibrary(module); }
using loaded_library = unique_any<HMODULE, FreeLibraryOf>;

// Restores the process's DLL directory at the end of a case.
struct DllDirectory {
  explicit DllDirectory(const std::wstring& dir) { set = ::SetDllDirectoryW(dir.c_str()) != FALSE; }
  ~DllDirectory() { ::SetDllDirectoryW(nullptr); }
  bool set = false;
};

TEST(RuntimeModule, ASystem32ModuleIsNeverTakenFromAnotherFolder) {
  // A copy of a system DLL under a name System32 does not have, in a folder
  // of the DLL search path: an ordinary load by name finds it there.
  wchar_t temp[MAX_PATH] = {};
  wchar_t system[MAX_PATH] = {};
  ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
  ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::wstring name = L"qv_beside_" + std::to_wstring(::GetCurrentProcessId()) + L".dll";
  const std::wstring copy = std::wstring(temp) + name;
  ASSERT_TRUE(::CopyFileW((std::wstring(system) + L"\\" + kUnloadedSystemDll).c_str(), copy.c_str(),
                          FALSE));
  {
    const DllDirectory search(temp);
    ASSERT_TRUE(search.set);
    EXPECT_FALSE(System32Module(name.c_str()));
    const loaded_library ordinary(::LoadLibraryW(name.c_str()));
    EXPECT_TRUE(ordinary) << "the copy is not loadable, so the case shows nothing";
  }
  ::DeleteFileW(copy.c_str());
}

}  // namespace
}  // namespace qv::win
