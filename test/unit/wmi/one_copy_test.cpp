#include "wmi/one_copy.h"

#include <gtest/gtest.h>

namespace qv::wmi {
namespace {

TEST(SecondCopy, TheMessageNamesBothCopiesWhenKnown) {
  struct Case {
    const char* this_copy;
    const char* loaded;
    const char* message;
  };
  const Case cases[] = {
      {"C:\\b\\q.node", "C:\\a\\q.node",
       "quorvane-native is loaded in this process already from C:\\a\\q.node; a second copy of "
       "its binary (C:\\b\\q.node) cannot load beside it: load the package from one path only"},
      {"C:\\b\\q.node", "",
       "quorvane-native is loaded in this process already; a second copy of its binary "
       "(C:\\b\\q.node) cannot load beside it: load the package from one path only"},
      {"", "",
       "quorvane-native is loaded in this process already; a second copy of its binary cannot "
       "load beside it: load the package from one path only"},
  };
  for (const Case& c : cases) EXPECT_EQ(SecondCopyMessage(c.this_copy, c.loaded), c.message);
}

}  // namespace
}  // namespace qv::wmi
