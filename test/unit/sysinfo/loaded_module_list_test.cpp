#include "sysinfo/loaded_module_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace qv::sysinfo {
namespace {

std::u16string Numbered(const char* prefix, int i) {
  std::string s = prefix + std::to_string(i);
  return std::u16string(s.begin(), s.end());
}

std::vector<std::u16string> Paths(const LoadedModuleList& list) {
  std::vector<std::u16string> out;
  list.WithPaths(
      [&](const LoadedModuleList::Paths& paths) { out.assign(paths.begin(), paths.end()); });
  return out;
}

// A process of n modules; module i has the path paths[i] (cut as the system
// cuts it to the buffer's size).
class FakeModules : public ModuleSource {
 public:
  std::vector<std::u16string> paths;
  int enum_calls = 0;
  int fail_enum_call = 0;  // 1-based call number that fails, 0 = none
  size_t grow_after_first = 0;
  std::vector<uint32_t> name_sizes;

  bool EnumModules(ModuleHandle* handles, uint32_t bytes, uint32_t* needed) override {
    ++enum_calls;
    if (enum_calls == fail_enum_call) return false;
    const size_t count = paths.size();
    const size_t fits = std::min<size_t>(count, bytes / sizeof(ModuleHandle));
    for (size_t i = 0; i < fits; ++i) handles[i] = reinterpret_cast<ModuleHandle>(i + 1);
    *needed = static_cast<uint32_t>(count * sizeof(ModuleHandle));
    for (size_t i = 0; i < grow_after_first; ++i)
      paths.push_back(u"C:\\Late\\" + std::u16string(1, u'a' + i));
    grow_after_first = 0;
    return true;
  }
  uint32_t ModuleFileName(ModuleHandle module, char16_t* buffer, uint32_t size) override {
    name_sizes.push_back(size);
    const size_t index = reinterpret_cast<size_t>(module) - 1;
    if (index >= paths.size() || paths[index].empty()) return 0;
    const std::u16string& p = paths[index];
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(p.size(), size));
    std::copy(p.begin(), p.begin() + n, buffer);
    return n;
  }
};

TEST(LoadedModuleList, FoldsOnlyAsciiCapitalsAndOrdersByCodeUnits) {
  LoadedModuleList list;
  list.Record(u"C:\\Windows\\System32\\KERNEL32.DLL");
  list.Record(u"c:\\windows\\system32\\kernel32.dll");
  list.Record(u"C:\\\u00c9COLE\\A.DLL");  // É stays É
  list.Record(u"C:\\Windows\\System32\\kernel32.dll.mui");
  list.Record(u"C:\\Windows\\System32\\Z.dll");
  EXPECT_EQ(Paths(list),
            (std::vector<std::u16string>{
                u"c:\\windows\\system32\\kernel32.dll",
                u"c:\\windows\\system32\\kernel32.dll.mui",  // a string sorts before its extensions
                u"c:\\windows\\system32\\z.dll",
                u"c:\\\u00c9cole\\a.dll",  // 0xC9 after every ASCII letter
            }));
}

TEST(LoadedModuleList, NeverShrinks) {
  LoadedModuleList list;
  FakeModules modules;
  modules.paths = {u"C:\\app\\node.exe", u"C:\\Windows\\ntdll.dll", u"C:\\Temp\\Loaded.dll"};
  ASSERT_TRUE(RecordLoadedModules(modules, list));
  modules.paths.pop_back();  // the library was unloaded
  ASSERT_TRUE(RecordLoadedModules(modules, list));
  EXPECT_EQ(Paths(list), (std::vector<std::u16string>{u"c:\\app\\node.exe", u"c:\\temp\\loaded.dll",
                                                      u"c:\\windows\\ntdll.dll"}));
}

TEST(RecordLoadedModules, MoreThan1024ModulesAreAllLookedAt) {
  LoadedModuleList list;
  FakeModules modules;
  for (int i = 0; i < 1500; ++i) modules.paths.push_back(Numbered("C:\\M", i));
  ASSERT_TRUE(RecordLoadedModules(modules, list));
  EXPECT_EQ(modules.enum_calls, 2);
  size_t count = 0;
  list.WithPaths([&](const LoadedModuleList::Paths& p) { count = p.size(); });
  EXPECT_EQ(count, 1500u);
}

TEST(RecordLoadedModules, TheFirstCallsCountIsKeptWhenModulesArriveInBetween) {
  LoadedModuleList list;
  FakeModules modules;
  for (int i = 0; i < 1030; ++i) modules.paths.push_back(Numbered("p", i));
  modules.grow_after_first = 3;
  ASSERT_TRUE(RecordLoadedModules(modules, list));
  size_t count = 0;
  list.WithPaths([&](const LoadedModuleList::Paths& p) { count = p.size(); });
  EXPECT_EQ(count, 1030u);
}

TEST(RecordLoadedModules, AFailedEnumerationRecordsNothing) {
  for (int failing : {1, 2}) {
    LoadedModuleList list;
    FakeModules modules;
    for (int i = 0; i < 1100; ++i) modules.paths.push_back(Numbered("p", i));
    modules.fail_enum_call = failing;
    EXPECT_FALSE(RecordLoadedModules(modules, list)) << failing;
    EXPECT_TRUE(Paths(list).empty()) << failing;
  }
}

TEST(RecordLoadedModules, AnUnreadablePathIsSkipped) {
  LoadedModuleList list;
  FakeModules modules;
  modules.paths = {u"A.dll", u"", u"B.dll"};
  ASSERT_TRUE(RecordLoadedModules(modules, list));
  EXPECT_EQ(Paths(list), (std::vector<std::u16string>{u"a.dll", u"b.dll"}));
}

TEST(AppendModulePath, ShortLongAndTooLongPaths) {
  FakeModules modules;
  modules.paths = {std::u16string(259, u'a'), std::u16string(260, u'b'), std::u16string(700, u'c'),
                   std::u16string(1500, u'd')};
  const std::u16string kept = u"before|";
  std::u16string out = kept;
  ASSERT_TRUE(AppendModulePath(modules, reinterpret_cast<ModuleHandle>(1), out));
  EXPECT_EQ(out, kept + std::u16string(259, u'a'));
  EXPECT_EQ(modules.name_sizes, (std::vector<uint32_t>{260}));
  const struct {
    size_t module;
    std::u16string path;
  } cut[] = {{2, std::u16string(260, u'b')},
             {3, std::u16string(700, u'c')},
             {4, std::u16string(1024, u'd')}};
  for (const auto& c : cut) {
    out = kept;
    ASSERT_TRUE(AppendModulePath(modules, reinterpret_cast<ModuleHandle>(c.module), out));
    EXPECT_EQ(out, kept + c.path) << c.module;
  }
  EXPECT_EQ(modules.name_sizes, (std::vector<uint32_t>{260, 260, 1024, 260, 1024, 260, 1024}));
  out = kept;
  EXPECT_FALSE(AppendModulePath(modules, reinterpret_cast<ModuleHandle>(9), out));
  EXPECT_EQ(out, kept);
}

// An enumeration that equals the last one adds nothing new, but one that
// differs in a single path, of the same length and place, adds that path.
TEST(RecordLoadedModules, APathReplacedInPlaceIsRecorded) {
  LoadedModuleList list;
  FakeModules modules;
  modules.paths = {u"C:\\A.dll", u"C:\\B.dll", u"C:\\C.dll"};
  ASSERT_TRUE(RecordLoadedModules(modules, list));
  ASSERT_TRUE(RecordLoadedModules(modules, list));
  EXPECT_EQ(Paths(list), (std::vector<std::u16string>{u"c:\\a.dll", u"c:\\b.dll", u"c:\\c.dll"}));
  modules.paths[1] = u"C:\\D.dll";
  ASSERT_TRUE(RecordLoadedModules(modules, list));
  EXPECT_EQ(Paths(list),
            (std::vector<std::u16string>{u"c:\\a.dll", u"c:\\b.dll", u"c:\\c.dll", u"c:\\d.dll"}));
  // A path the library-load guard recorded meanwhile stays.
  list.Record(u"C:\\E.dll");
  ASSERT_TRUE(RecordLoadedModules(modules, list));
  EXPECT_EQ(Paths(list).size(), 5u);
}

}  // namespace
}  // namespace qv::sysinfo
