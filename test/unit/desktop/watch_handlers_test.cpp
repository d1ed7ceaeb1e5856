#include "desktop/watch_handlers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/fakes.h"

namespace qv::desktop {
namespace {

using testing::Entry;
using testing::FakeProcesses;

class RecordingPoster final : public core::EventPoster {
 public:
  void PostEvent(std::string_view name) override { posted.emplace_back(name); }
  std::vector<std::string> posted;
};

TEST(ExplorerTerminator, EndsEveryHandedProcessAndIgnoresFailures) {
  FakeProcesses processes;
  processes.SetUnopenable({8});
  ExplorerTerminator terminator(processes);
  terminator.OnNewProcesses({Entry(u"explorer.exe", 8), Entry(u"explorer.exe", 12)});
  EXPECT_EQ(processes.Terminated(), (std::vector<uint32_t>{8, 12}));
}

TEST(GrammarlyNotifier, PostsOneEventPerPassHoweverManyProcesses) {
  RecordingPoster poster;
  GrammarlyNotifier notifier(poster);
  notifier.OnNewProcesses({});
  EXPECT_TRUE(poster.posted.empty());
  notifier.OnNewProcesses(
      {Entry(kGrammarlyName, 8), Entry(kGrammarlyName, 12), Entry(kGrammarlyName, 16)});
  EXPECT_EQ(poster.posted, (std::vector<std::string>{"NEW_GRAMMARLY_PROCESS"}));
}

TEST(WatchStartCode, ZeroForRegisteredTwoForAlreadyRegisteredOneForNoThread) {
  EXPECT_EQ(WatchStartCode(StartResult::Registered), 0);
  EXPECT_EQ(WatchStartCode(StartResult::AlreadyRegistered), 2);
  EXPECT_EQ(WatchStartCode(StartResult::ThreadFailed), 1);
}

}  // namespace
}  // namespace qv::desktop
