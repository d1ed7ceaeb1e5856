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

// Every lookup test runs twice: with bulk reads refused, as Wine refuses
// them, and with bulk reads served two entries at a time.
class DirectoryListingsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ns.bulk = GetParam(); }
  void TearDown() override {
    EXPECT_EQ(ns.state.opens, ns.state.closes) << "the directory is closed on every path";
    EXPECT_EQ(api.live_blocks(), 0u);
    EXPECT_EQ(api.bad_frees, 0);
  }
  // A fresh call's listings for each question.
  bool Holds(const char16_t* path, std::u16string_view wanted) {
    return DirectoryListings(ns, api).Holds(path, wanted);
  }
  FakeSystemApi api;
  FakeNamespace ns;
};

INSTANTIATE_TEST_SUITE_P(BulkRefusedOrServed, DirectoryListingsTest, ::testing::Bool());

TEST_P(DirectoryListingsTest, WholeNamesMatchIgnoringAsciiCase) {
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
    EXPECT_EQ(Holds(c.path, c.wanted), c.found)
        << std::string(c.wanted, c.wanted + std::char_traits<char16_t>::length(c.wanted));
  }
}

TEST_P(DirectoryListingsTest, EachDirectoryIsReadOnceWhateverIsAsked) {
  ns.directories[u"\\Device"] = {{u"prl_tg"}, {u"VBoxMiniRdr"}, {u"prl_pv"}, {u"Null"}, {u"Beep"}};
  ns.directories[u"\\Driver"] = {{u"VBoxVideo"}};
  DirectoryListings listings(ns, api);
  EXPECT_EQ(listings.NamesPresent(u"\\Device", {u"prl_pv", nullptr, u"prl_tg", u"prl_time"}),
            (std::vector<std::string>{"prl_pv", "prl_tg"}));
  EXPECT_EQ(listings.NamesPresent(u"\\Device", {u"VBoxGuest", u"VBoxMiniRdr"}),
            (std::vector<std::string>{"VBoxMiniRdr"}));
  EXPECT_EQ(listings.NamesPresent(u"\\Driver", {u"VBoxVideo", u"VBoxMouse"}),
            (std::vector<std::string>{"VBoxVideo"}));
  EXPECT_TRUE(listings.Holds(u"\\Device", u"beep"));
  EXPECT_FALSE(listings.Holds(u"\\Driver", u"SbieDrv"));
  EXPECT_EQ(ns.state.opens, 2) << "one open per directory";
  if (GetParam()) {
    EXPECT_EQ(ns.state.bulk_reads, 3 + 1) << "five entries two at a time, one more for the driver";
    EXPECT_EQ(ns.state.reads, 0);
  } else {
    EXPECT_EQ(ns.state.reads, 5 + 1) << "one query per entry";
    EXPECT_EQ(ns.state.refusals, 1) << "a refused bulk read is not tried again in the call";
  }
}

TEST_P(DirectoryListingsTest, ADirectoryThatDoesNotOpenIsAskedAgain) {
  DirectoryListings listings(ns, api);
  EXPECT_FALSE(listings.Holds(u"\\RPC Control", u"SbieSvcPort"));
  ns.directories[u"\\RPC Control"] = {{u"SbieSvcPort"}};
  EXPECT_TRUE(listings.Holds(u"\\RPC Control", u"SbieSvcPort"));
}

TEST_P(DirectoryListingsTest, MissingEmptyAndUnnamedFindNothing) {
  ns.directories[u"\\Driver"] = {};
  ns.directories[u"\\Device"] = {{u"Null"}};
  EXPECT_FALSE(Holds(u"\\RPC Control", u"SbieSvcPort"));
  EXPECT_FALSE(Holds(u"\\Driver", u"SbieDrv"));
  EXPECT_FALSE(Holds(nullptr, u"SbieDrv"));
  EXPECT_FALSE(Holds(u"\\Device", std::u16string_view()));
  EXPECT_FALSE(Holds(u"\\Device", std::u16string_view(u"", 0)));
  EXPECT_TRUE(DirectoryListings(ns, api).NamesPresent(u"\\Sandbox", {u"a", u"b"}).empty());
}

TEST_P(DirectoryListingsTest, AMalformedEntryEndsTheListWithoutReadingOutsideTheBlock) {
  for (Layout layout : {Layout::NameOutsideBlock, Layout::NoTerminator, Layout::LengthPastBlock,
                        Layout::OddAddress}) {
    ns.directories[u"\\Device"] = {{u"Before"}, {u"Bad", layout}, {u"Wanted"}};
    DirectoryListings listings(ns, api);
    EXPECT_TRUE(listings.Holds(u"\\Device", u"Before")) << static_cast<int>(layout);
    EXPECT_FALSE(listings.Holds(u"\\Device", u"Wanted")) << static_cast<int>(layout);
  }
}

TEST_P(DirectoryListingsTest, AnEntryWithoutNameCharactersIsSkipped) {
  ns.directories[u"\\Device"] = {{u"x", Layout::NullName}, {u"Wanted"}};
  if (GetParam()) ns.bulk_batch = 1;  // in bulk a record without a name ends its block
  EXPECT_TRUE(Holds(u"\\Device", u"Wanted"));
}

TEST_P(DirectoryListingsTest, FailuresEndTheListAsNotFound) {
  ns.directories[u"\\Device"] = {{u"Null"}};
  api.allocations_before_failure = 0;
  EXPECT_FALSE(Holds(u"\\Device", u"Null"));
  api.allocations_before_failure = -1;
  ns.read_status = win::kStatusAccessViolation - 1;
  EXPECT_FALSE(Holds(u"\\Device", u"Null"));
}

// A query that answers success without delivering anything ends the list.
class SuccessWithoutEntry : public ObjectDirectory {
 public:
  win::NtStatus QueryEntry(void*, uint32_t, uint32_t* return_length) override {
    *return_length = 0;
    ++queries;
    return win::kStatusSuccess;
  }
  win::NtStatus QueryEntries(void*, uint32_t, uint32_t* return_length) override {
    *return_length = 0;
    return win::kStatusNotImplemented;
  }
  static inline int queries = 0;
};
class OddNamespace : public ObjectNamespace {
 public:
  win::NtStatus OpenDirectory(const char16_t*,
                              std::unique_ptr<ObjectDirectory>& directory) override {
    directory = std::make_unique<SuccessWithoutEntry>();
    return win::kStatusSuccess;
  }
};

TEST(DirectoryListings, SuccessWithoutAnEntryIsNotAFind) {
  FakeSystemApi api;
  OddNamespace ns;
  EXPECT_FALSE(DirectoryListings(ns, api).Holds(u"\\Device", u"Null"));
  EXPECT_EQ(SuccessWithoutEntry::queries, 1);
}

TEST(CompareDirectoryEntry, ConditionsInOrder) {
  alignas(8) uint8_t block[64] = {};
  const std::u16string wanted = u"Null";
  DirectoryEntryRecord record{};
  auto* chars = block + sizeof record;
  std::memcpy(chars, u"NULL", 10);
  record.name = {8, 10, reinterpret_cast<const char16_t*>(chars)};
  std::memcpy(block, &record, sizeof record);

  EXPECT_EQ(CompareDirectoryEntry(nullptr, 64, wanted), win::kStatusInvalidParameter1);
  EXPECT_EQ(CompareDirectoryEntry(block, 64, std::u16string_view()), win::kStatusInvalidParameter2);
  EXPECT_EQ(CompareDirectoryEntry(block, 64, std::u16string_view(wanted.data(), 0)),
            win::kStatusMemoryNotAllocated);
  EXPECT_EQ(CompareDirectoryEntry(block, 64, wanted), win::kStatusSuccess);
  EXPECT_EQ(CompareDirectoryEntry(block, 64, u"Nulls"), win::kStatusUnsuccessful);
  EXPECT_EQ(CompareDirectoryEntry(block, sizeof record - 1, wanted), win::kStatusAccessViolation);
  EXPECT_EQ(CompareDirectoryEntry(block, sizeof record + 8, wanted), win::kStatusAccessViolation)
      << "NUL outside";

  // The same characters in memory match without reading further.
  record.name.buffer = wanted.data();
  std::memcpy(block, &record, sizeof record);
  EXPECT_EQ(CompareDirectoryEntry(block, 64, wanted), win::kStatusSuccess);

  record.name.buffer = nullptr;
  std::memcpy(block, &record, sizeof record);
  EXPECT_EQ(CompareDirectoryEntry(block, 64, wanted), win::kStatusUnsuccessful);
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
  win::NtStatus EnumerateKey(uint32_t index, void* buffer, uint32_t length,
                             uint32_t* result_length) override {
    if (index >= keys_.size()) {
      *result_length = 0;
      return testing::kStatusNoMoreEntries;
    }
    const FakeKey& k = keys_[index];
    const uint32_t needed = static_cast<uint32_t>(16 + k.name.size() * 2);
    *result_length = needed;
    if (!buffer || length < needed) return win::kStatusBufferTooSmall;
    auto* b = static_cast<uint8_t*>(buffer);
    StoreLe32(b + 12, k.claimed_name_bytes != UINT32_MAX
                          ? k.claimed_name_bytes
                          : static_cast<uint32_t>(k.name.size() * 2));
    std::memcpy(b + 16, k.name.data(), k.name.size() * 2);
    return win::kStatusSuccess;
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
