#include "vmdetect/object_namespace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "vmdetect/fake_object_namespace.h"
#include "vmdetect/fake_system_api.h"

namespace qv::vmdetect {
namespace {

using testing::FakeSystemApi;

using testing::DirectoryState;
using testing::FakeEntry;
using testing::FakeNamespace;
using testing::Layout;

class DirectoryLookupTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(ns.state.opens, ns.state.closes) << "the directory is closed on every path";
    EXPECT_EQ(api.live_blocks(), 0u);
    EXPECT_EQ(api.bad_frees, 0);
  }
  NtStatus Find(const char16_t* path, std::u16string_view wanted) {
    return FindObjectDirectoryEntry(ns, api, path, wanted);
  }
  FakeSystemApi api;
  FakeNamespace ns;
};

TEST_F(DirectoryLookupTest, WholeNamesMatchIgnoringAsciiCase) {
  ns.directories[u"\\Device"] = {{u"Null"}, {u"VBoxGuest"}, {u"VBoxGuest2"}, {u"HarddiskVolume1"}};
  ns.directories[u"\\Other"] = {{u"VBoxGuest2"}, {u"\u00c9t\u00e9"}};
  struct Case {
    const char16_t* path;
    const char16_t* wanted;
    bool found;
  };
  const Case cases[] = {
      {u"\\Device", u"VBOXGUEST", true},     {u"\\Device", u"vboxguest", true},
      {u"\\Device", u"null", true},          {u"\\Device", u"harddiskvolume1", true},
      {u"\\Device", u"VBoxGues", false},     {u"\\Device", u"Nul", false},
      {u"\\Other", u"VBoxGuest", false},     {u"\\Other", u"vboxguest2", true},
      {u"\\Other", u"\u00e9t\u00e9", false},  // É is not folded
      {u"\\Other", u"\u00c9T\u00e9", true},
  };
  for (const Case& c : cases) {
    NtStatus status = Find(c.path, c.wanted);
    EXPECT_EQ(status >= 0, c.found)
        << std::string(c.wanted, c.wanted + std::char_traits<char16_t>::length(c.wanted));
    if (c.found) {
      EXPECT_EQ(status, kStatusSuccess);
    }
  }
}

TEST_F(DirectoryLookupTest, StopsAtTheFirstMatch) {
  ns.directories[u"\\Device"] = {{u"A"}, {u"B"}, {u"C"}};
  EXPECT_EQ(Find(u"\\Device", u"b"), kStatusSuccess);
  EXPECT_EQ(ns.state.reads, 2);
}

TEST_F(DirectoryLookupTest, MissingAndEmptyDirectoriesFindNothing) {
  ns.directories[u"\\Driver"] = {};
  EXPECT_EQ(Find(u"\\RPC Control", u"SbieSvcPort"), kStatusObjectNameNotFound);
  EXPECT_EQ(Find(u"\\Driver", u"SbieDrv"), kStatusNoMoreEntries);
  EXPECT_EQ(Find(nullptr, u"SbieDrv"), kStatusInvalidParameter2);
  EXPECT_TRUE(NamesPresentInDirectory(ns, api, u"\\Sandbox", {u"a", u"b"}).empty());
}

TEST_F(DirectoryLookupTest, WantedNameMustHaveCharacters) {
  ns.directories[u"\\Device"] = {{u"Null"}};
  // No entry compares equal to them, so the walk runs to the directory's end.
  EXPECT_EQ(Find(u"\\Device", std::u16string_view()), kStatusNoMoreEntries);
  EXPECT_EQ(Find(u"\\Device", std::u16string_view(u"", 0)), kStatusNoMoreEntries);
}

TEST_F(DirectoryLookupTest, NamesPresentInListOrderOneWalkEach) {
  ns.directories[u"\\Device"] = {{u"prl_tg"}, {u"VBoxMiniRdr"}, {u"prl_pv"}};
  EXPECT_EQ(
      NamesPresentInDirectory(ns, api, u"\\Device", {u"prl_pv", nullptr, u"prl_tg", u"prl_time"}),
      (std::vector<std::string>{"prl_pv", "prl_tg"}));
  EXPECT_EQ(ns.state.opens, 3);
  EXPECT_EQ(NamesPresentInDirectory(ns, api, u"\\Device", {u"VBoxGuest", u"VBoxMiniRdr"}),
            (std::vector<std::string>{"VBoxMiniRdr"}));
}

TEST_F(DirectoryLookupTest, AMalformedEntryEndsTheWalkWithoutReadingOutsideTheBlock) {
  for (Layout layout : {Layout::NameOutsideBlock, Layout::NoTerminator, Layout::LengthPastBlock,
                        Layout::OddAddress}) {
    ns.directories[u"\\Device"] = {{u"Bad", layout}, {u"Wanted"}};
    EXPECT_EQ(Find(u"\\Device", u"Wanted"), kStatusAccessViolation) << static_cast<int>(layout);
  }
}

TEST_F(DirectoryLookupTest, AnEntryWithoutNameCharactersIsNoMatch) {
  ns.directories[u"\\Device"] = {{u"x", Layout::NullName}, {u"Wanted"}};
  EXPECT_EQ(Find(u"\\Device", u"Wanted"), kStatusSuccess);
}

TEST_F(DirectoryLookupTest, FailuresEndTheWalkAsNotFound) {
  ns.directories[u"\\Device"] = {{u"Null"}};
  api.allocations_before_failure = 0;
  EXPECT_EQ(Find(u"\\Device", u"Null"), kStatusBufferTooSmall);
  api.allocations_before_failure = -1;
  ns.read_status = kStatusAccessViolation - 1;
  EXPECT_EQ(Find(u"\\Device", u"Null"), kStatusAccessViolation - 1);
}

// A size query that answers success has delivered no entry: not a find.
class SuccessWithoutEntry : public ObjectDirectory {
 public:
  NtStatus QueryEntry(void*, uint32_t, uint32_t* return_length) override {
    *return_length = 0;
    return kStatusSuccess;
  }
};
class OddNamespace : public ObjectNamespace {
 public:
  NtStatus OpenDirectory(const char16_t*, std::unique_ptr<ObjectDirectory>& directory) override {
    directory = std::make_unique<SuccessWithoutEntry>();
    return kStatusSuccess;
  }
};

TEST(DirectoryLookup, SuccessWithoutAnEntryIsNotAFind) {
  FakeSystemApi api;
  OddNamespace ns;
  EXPECT_LT(FindObjectDirectoryEntry(ns, api, u"\\Device", u"Null"), 0);
}

TEST(CompareDirectoryEntry, ConditionsInOrder) {
  alignas(8) uint8_t block[64] = {};
  const std::u16string wanted = u"Null";
  DirectoryEntryRecord record{};
  auto* chars = block + sizeof record;
  std::memcpy(chars, u"NULL", 10);
  record.name = {8, 10, reinterpret_cast<const char16_t*>(chars)};
  std::memcpy(block, &record, sizeof record);

  EXPECT_EQ(CompareDirectoryEntry(nullptr, 64, wanted), kStatusInvalidParameter1);
  EXPECT_EQ(CompareDirectoryEntry(block, 64, std::u16string_view()), kStatusInvalidParameter2);
  EXPECT_EQ(CompareDirectoryEntry(block, 64, std::u16string_view(wanted.data(), 0)),
            kStatusMemoryNotAllocated);
  EXPECT_EQ(CompareDirectoryEntry(block, 64, wanted), kStatusSuccess);
  EXPECT_EQ(CompareDirectoryEntry(block, 64, u"Nulls"), kStatusUnsuccessful);
  EXPECT_EQ(CompareDirectoryEntry(block, sizeof record - 1, wanted), kStatusAccessViolation);
  EXPECT_EQ(CompareDirectoryEntry(block, sizeof record + 8, wanted), kStatusAccessViolation)
      << "NUL outside";

  // The same characters in memory match without reading further.
  record.name.buffer = wanted.data();
  std::memcpy(block, &record, sizeof record);
  EXPECT_EQ(CompareDirectoryEntry(block, 64, wanted), kStatusSuccess);

  record.name.buffer = nullptr;
  std::memcpy(block, &record, sizeof record);
  EXPECT_EQ(CompareDirectoryEntry(block, 64, wanted), kStatusUnsuccessful);
}

// Registry subkeys as NtEnumerateKey delivers them: the basic information
// record with the name unterminated after it.
struct FakeKey {
  std::u16string name;
  uint32_t claimed_name_bytes = UINT32_MAX;  // the name length field, when it lies
};

struct KeyState {
  int opens = 0;
  int closes = 0;
};

class FakeSubkeys : public RegistrySubkeys {
 public:
  FakeSubkeys(const std::vector<FakeKey>& keys, KeyState& state) : keys_(keys), state_(state) {}
  ~FakeSubkeys() override { ++state_.closes; }
  NtStatus EnumerateKey(uint32_t index, void* buffer, uint32_t length,
                        uint32_t* result_length) override {
    if (index >= keys_.size()) {
      *result_length = 0;
      return kStatusNoMoreEntries;
    }
    const FakeKey& k = keys_[index];
    const uint32_t needed = static_cast<uint32_t>(16 + k.name.size() * 2);
    *result_length = needed;
    if (!buffer || length < needed) return kStatusBufferTooSmall;
    auto* b = static_cast<uint8_t*>(buffer);
    StoreLe32(b + 12, k.claimed_name_bytes != UINT32_MAX
                          ? k.claimed_name_bytes
                          : static_cast<uint32_t>(k.name.size() * 2));
    std::memcpy(b + 16, k.name.data(), k.name.size() * 2);
    return kStatusSuccess;
  }

 private:
  const std::vector<FakeKey>& keys_;
  KeyState& state_;
};

class FakeRegistry : public RegistryKeyOpener {
 public:
  std::vector<FakeKey> keys;
  bool opens = true;
  KeyState state;
  std::u16string opened_path;
  std::unique_ptr<RegistrySubkeys> OpenKey(const char16_t* path) override {
    opened_path = path;
    if (!opens) return nullptr;
    ++state.opens;
    return std::make_unique<FakeSubkeys>(keys, state);
  }
};

class PciTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(registry.state.opens, registry.state.closes);
    EXPECT_EQ(api.live_blocks(), 0u);
  }
  std::vector<PciEntry> Enumerate() {
    std::vector<PciEntry> entries = {{0x1234, u"stale"}};
    EnumeratePciDevices(registry, api, entries);
    return entries;
  }
  FakeSystemApi api;
  FakeRegistry registry;
};

TEST_F(PciTest, NewestFirstWithVendorIds) {
  registry.keys = {{u"VEN_80EE&DEV_BEEF&SUBSYS_00000000&REV_00"},
                   {u"VEN_15AD&DEV_0405&SUBSYS_040515AD&REV_00"},
                   {u"VEN_80ee&DEV_CAFE&SUBSYS_00000000&REV_00"}};
  std::vector<PciEntry> entries = Enumerate();
  EXPECT_EQ(registry.opened_path, u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\PCI");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key_name, registry.keys[2].name);
  EXPECT_EQ(entries[1].key_name, registry.keys[1].name);
  EXPECT_EQ(entries[2].key_name, registry.keys[0].name);
  EXPECT_EQ(entries[0].vendor_id, 0x80EEu);
  EXPECT_EQ(entries[1].vendor_id, 0x15ADu);
  EXPECT_EQ(PciKeyNamesByVendor(entries, 0x80EE),
            (std::vector<std::string>{"VEN_80ee&DEV_CAFE&SUBSYS_00000000&REV_00",
                                      "VEN_80EE&DEV_BEEF&SUBSYS_00000000&REV_00"}));
  EXPECT_EQ(PciKeyNamesByVendor(entries, 0x15AD),
            (std::vector<std::string>{"VEN_15AD&DEV_0405&SUBSYS_040515AD&REV_00"}));
  EXPECT_TRUE(PciKeyNamesByVendor(entries, 0x1AB8).empty());
}

TEST_F(PciTest, ShortNamesGiveVendorZero) {
  registry.keys = {{u"AB"}, {u"VEN_"}, {u"VEN_1"}, {u""}, {u"VEN_XYZW"}};
  std::vector<PciEntry> entries = Enumerate();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(PciKeyNamesByVendor(entries, 0),
            (std::vector<std::string>{"VEN_XYZW", "", "VEN_", "AB"}));
  EXPECT_EQ(PciKeyNamesByVendor(entries, 1), (std::vector<std::string>{"VEN_1"}));
}

TEST_F(PciTest, NamesAreCutAt260AndToTheBlock) {
  registry.keys = {{std::u16string(300, u'A')}, {u"VEN_1AB8&DEV_4000", 4000}};
  std::vector<PciEntry> entries = Enumerate();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].key_name.size(), 260u);
  EXPECT_EQ(entries[1].vendor_id, 0xAAAAu);
  EXPECT_EQ(entries[0].key_name, u"VEN_1AB8&DEV_4000")
      << "a name length past the block is cut to it";
  EXPECT_EQ(entries[0].vendor_id, 0x1AB8u);
}

TEST_F(PciTest, AnUnopenableKeyLeavesTheListEmpty) {
  registry.opens = false;
  EXPECT_TRUE(Enumerate().empty());
}

TEST_F(PciTest, AnAllocationFailureKeepsWhatWasRead) {
  registry.keys = {{u"VEN_80EE&DEV_0001"}, {u"VEN_80EE&DEV_0002"}};
  api.allocations_before_failure = 1;
  std::vector<PciEntry> entries = Enumerate();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].key_name, u"VEN_80EE&DEV_0001");
}

TEST(ParseHexPrefix, DigitsUntilTheFirstOtherCharacter) {
  struct Case {
    std::u16string_view text;
    uint32_t value;
  };
  const Case cases[] = {{u"15AD", 0x15AD}, {u"15ad", 0x15AD}, {u"80EE", 0x80EE}, {u"1aB8", 0x1AB8},
                        {u"", 0},          {u"G123", 0},      {u"12G4", 0x12},   {u"0000", 0},
                        {u"9", 9},         {u"F&", 0xF}};
  for (const Case& c : cases) EXPECT_EQ(ParseHexPrefix(c.text), c.value);
}

TEST(ParsePciKeyInformation, ABlockTooShortForItsHeaderHasNoName) {
  uint8_t block[12] = {};
  PciEntry entry = ParsePciKeyInformation(block, sizeof block);
  EXPECT_TRUE(entry.key_name.empty());
  EXPECT_EQ(entry.vendor_id, 0u);
}

}  // namespace
}  // namespace qv::vmdetect
