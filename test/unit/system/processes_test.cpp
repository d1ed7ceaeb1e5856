#include "system/processes.h"

#include <gtest/gtest.h>

#include "system/fake_processes.h"

namespace qv::system {
namespace {

using testing::Entry;
using testing::FakeProcesses;

TEST(ExecutableNameMatches, FoldsOnlyAsciiLettersAndComparesWholeNames) {
  struct Case {
    const char* what;
    std::u16string candidate;
    NameList names;
    bool matches;
  };
  const Case cases[] = {
      {"same name", u"explorer.exe", {u"explorer.exe"}, true},
      {"upper case", u"EXPLORER.EXE", {u"explorer.exe"}, true},
      {"mixed case", u"Explorer.exe", {u"explorer.exe"}, true},
      {"list name in upper case", u"grammarly.desktop.exe", {u"Grammarly.Desktop.exe"}, true},
      {"second name of the list", u"b.exe", {u"a.exe", u"B.EXE"}, true},
      {"no extension", u"explorer", {u"explorer.exe"}, false},
      {"trailing blank", u"explorer.exe ", {u"explorer.exe"}, false},
      {"leading blank", u" explorer.exe", {u"explorer.exe"}, false},
      {"prefix of the name", u"explorer.ex", {u"explorer.exe"}, false},
      {"name contains it", u"myexplorer.exe", {u"explorer.exe"}, false},
      {"no wildcards", u"explorer.exe", {u"*.exe"}, false},
      {"accented letters are not folded", u"\u00c9dit.exe", {u"\u00e9dit.exe"}, false},
      {"accented letter equal", u"\u00e9dit.exe", {u"\u00c9DIT.exe"}, false},
      {"same accented letter", u"\u00e9dit.exe", {u"\u00e9DIT.exe"}, true},
      {"Kelvin sign is not k", u"\u212a.exe", {u"k.exe"}, false},
      {"characters next to A-Z are not folded", u"@[.exe", {u"`{.exe"}, false},
      {"empty list", u"explorer.exe", {}, false},
      {"empty name", u"", {u""}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExecutableNameMatches(c.candidate, c.names), c.matches) << c.what;
  }
}

TEST(ExeFileName, StopsAtTheTerminatorOrTheEndOfTheField) {
  ProcessEntry entry = Entry(u"a.exe", 1);
  EXPECT_EQ(ExeFileName(entry), u"a.exe");
  std::fill(std::begin(entry.szExeFile), std::end(entry.szExeFile), u'x');
  EXPECT_EQ(ExeFileName(entry).size(), ProcessEntry::kExeFileCapacity);
}

TEST(FindProcessesByNames, AppendsWholeMatchingEntriesInSnapshotOrder) {
  FakeProcesses api;
  api.SetSnapshot({Entry(u"explorer.exe", 8), Entry(u"b.exe", 12), Entry(u"EXPLORER.EXE", 16),
                   Entry(u"a.exe", 20)});
  ProcessList found = {Entry(u"kept.exe", 4)};
  EXPECT_EQ(FindProcessesByNames(api, {u"a.exe", u"explorer.exe"}, found), ProcessOpStatus::Ok);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(ExeFileName(found[0]), u"kept.exe");
  EXPECT_EQ(found[1].th32ProcessID, 8u);
  EXPECT_EQ(found[2].th32ProcessID, 16u);
  EXPECT_EQ(ExeFileName(found[2]), u"EXPLORER.EXE");
  EXPECT_EQ(found[3].th32ProcessID, 20u);
  EXPECT_EQ(found[3].cntThreads, Entry(u"a.exe", 20).cntThreads) << "the whole entry is copied";
}

TEST(FindProcessesByNames, NothingMatchingIsOkAndAppendsNothing) {
  FakeProcesses api;
  api.SetSnapshot({Entry(u"services.exe", 8)});
  ProcessList found;
  EXPECT_EQ(FindProcessesByName(api, u"explorer.exe", found), ProcessOpStatus::Ok);
  EXPECT_TRUE(found.empty());
  EXPECT_FALSE(IsProcessRunning(api, u"explorer.exe"));
  EXPECT_EQ(TerminateProcessesByName(api, u"explorer.exe"), ProcessOpStatus::Ok);
  EXPECT_TRUE(api.Terminated().empty());
}

TEST(FindProcessesByNames, SnapshotFailuresAreReportedByEveryOperation) {
  for (ProcessOpStatus failure :
       {ProcessOpStatus::SnapshotFailed, ProcessOpStatus::FirstEntryFailed}) {
    FakeProcesses api;
    api.SetSnapshot({Entry(u"explorer.exe", 8)}, failure);
    ProcessList found;
    EXPECT_EQ(FindProcessesByName(api, u"explorer.exe", found), failure);
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(IsProcessRunning(api, u"explorer.exe"));
    EXPECT_EQ(TerminateProcessesByName(api, u"explorer.exe"), failure);
    EXPECT_TRUE(api.Terminated().empty()) << "nothing is ended";
  }
  EXPECT_EQ(static_cast<int>(ProcessOpStatus::SnapshotFailed), 1);
  EXPECT_EQ(static_cast<int>(ProcessOpStatus::FirstEntryFailed), 2);
}

TEST(IsProcessRunning, TrueWhenAProcessOfTheNameRuns) {
  FakeProcesses api;
  api.SetSnapshot({Entry(u"svchost.exe", 4), Entry(u"Explorer.EXE", 8)});
  EXPECT_TRUE(IsProcessRunning(api, u"explorer.exe"));
}

TEST(TerminateProcessesByName, EndsEveryProcessAndOneFailureStopsNoOther) {
  FakeProcesses api;
  api.SetSnapshot(
      {Entry(u"g.exe", 8), Entry(u"other.exe", 10), Entry(u"g.exe", 12), Entry(u"G.EXE", 16)});
  EXPECT_EQ(TerminateProcessesByName(api, u"g.exe"), ProcessOpStatus::Ok);
  EXPECT_EQ(api.Terminated(), (std::vector<uint32_t>{8, 12, 16}));

  FakeProcesses second_refuses;
  second_refuses.SetSnapshot({Entry(u"g.exe", 8), Entry(u"g.exe", 12), Entry(u"g.exe", 16)});
  second_refuses.SetUnopenable({12});
  EXPECT_EQ(TerminateProcessesByName(second_refuses, u"g.exe"), ProcessOpStatus::TerminateFailed);
  EXPECT_EQ(second_refuses.Terminated(), (std::vector<uint32_t>{8, 12, 16}));
  EXPECT_EQ(static_cast<int>(ProcessOpStatus::TerminateFailed), 3);
}

TEST(LookupProcessImage, NamesThePathOrFallsBack) {
  struct Case {
    const char* what;
    std::optional<std::u16string> path;
    std::u16string name;
    std::u16string full;
  };
  const std::u16string gone(kProcessNoLongerAvailable);
  const Case cases[] = {
      {"a full path", u"C:\\Windows\\explorer.exe", u"explorer.exe", u"C:\\Windows\\explorer.exe"},
      {"a non-ASCII path", u"C:\\Programme\\\u00c9diteur\\\u6587.exe", u"\u6587.exe",
       u"C:\\Programme\\\u00c9diteur\\\u6587.exe"},
      {"no backslash", u"explorer.exe", gone, u"explorer.exe"},
      {"ends in a backslash", u"C:\\dir\\", u"", u"C:\\dir\\"},
      {"cannot be opened or read", std::nullopt, gone, gone},
  };
  for (const Case& c : cases) {
    FakeProcesses api;
    if (c.path) api.SetImagePath(40, *c.path);
    const ProcessImage image = LookupProcessImage(api, 40);
    EXPECT_EQ(image.processName, c.name) << c.what;
    EXPECT_EQ(image.executablePath, c.full) << c.what;
  }
}

}  // namespace
}  // namespace qv::system
