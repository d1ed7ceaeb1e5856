#include "system/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "sysinfo/raw_data.h"

namespace qv::system {
namespace {

// Values by name: type and raw bytes, read as RegGetValueW does (sizes in
// bytes, ERROR_MORE_DATA when the buffer is short, 1630 on a type the
// restriction excludes).
class FakeRegistry : public RegistryApi {
 public:
  struct Value {
    uint32_t type;
    std::string bytes;
  };
  std::map<std::u16string, Value> values;
  std::string grow_on_second_read;  // appended between the two reads
  int reads = 0;
  // The string the reader reads into, when a test watches the room it gives:
  // the size a read is told it may fill must fit that string.
  const std::u16string* destination = nullptr;
  uint32_t largest_claimed_overrun = 0;

  uint32_t GetValue(const std::u16string& key, const std::u16string& name, uint32_t flags,
                    uint32_t* type, void* data, uint32_t* size) override {
    ++reads;
    auto it = values.find(key + u"|" + name);
    if (it == values.end()) return 2;
    if (reads == 2) it->second.bytes += grow_on_second_read;
    Value v = it->second;
    // As the system does: unless told not to, it expands a REG_EXPAND_SZ value
    // and reports it as REG_SZ.
    if (v.type == 2 && (flags & kRrfNoExpand) == 0) {
      v.type = kRegSz;
      v.bytes = std::string(reinterpret_cast<const char*>(u"C:\\Windows\0"), 22);
    }
    const bool allowed = (flags & 0xFFFF) == kRrfRtAny ||
                         (v.type == kRegSz && (flags & kRrfRtRegSz)) ||
                         (v.type == kRegMultiSz && (flags & kRrfRtRegMultiSz)) ||
                         (v.type == 4 && (flags & kRrfRtRegDword));
    if (!allowed) return 1630;
    if (type) *type = v.type;
    const uint32_t need = static_cast<uint32_t>(v.bytes.size());
    if (data == nullptr) {
      *size = need;
      return 0;
    }
    if (destination != nullptr && data == destination->data()) {
      const uint32_t room = static_cast<uint32_t>(destination->size() * 2);
      if (*size > room && *size - room > largest_claimed_overrun)
        largest_claimed_overrun = *size - room;
    }
    if (*size < need) {
      *size = need;
      return 234;
    }
    std::memcpy(data, v.bytes.data(), need);
    *size = need;
    return 0;
  }
  void Put(const std::u16string& key, const std::u16string& name, uint32_t type,
           const std::u16string& text) {
    values[key + u"|" + name] = {
        type, std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2)};
  }
  void PutDword(const std::u16string& key, const std::u16string& name, uint32_t v) {
    values[key + u"|" + name] = {4, std::string(reinterpret_cast<const char*>(&v), 4)};
  }
};

const std::u16string kKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
const std::u16string kSecure = u"SYSTEM\\CurrentControlSet\\Control\\SecureBoot\\State";

TEST(ReadRegistryString, StringsAndMultiStrings) {
  FakeRegistry reg;
  reg.Put(kKey, u"sz", kRegSz, std::u16string(u"hello\0", 6));
  reg.Put(kKey, u"empty", kRegSz, std::u16string(u"\0", 1));
  reg.Put(kKey, u"multi", kRegMultiSz, std::u16string(u"a\0b\0\0", 5));
  std::u16string out = u"stale";
  EXPECT_EQ(ReadRegistryString(reg, kKey, u"sz", out), 0u);
  EXPECT_EQ(out, u"hello");
  EXPECT_EQ(ReadRegistryString(reg, kKey, u"empty", out), 0u);
  EXPECT_EQ(out, u"");
  EXPECT_EQ(ReadRegistryString(reg, kKey, u"multi", out), 0u);
  EXPECT_EQ(out, std::u16string(u"a\0b\0", 4));
}

TEST(ReadRegistryString, RefusedTypesAndErrorsPassThrough) {
  FakeRegistry reg;
  reg.Put(kKey, u"expand", 2 /*REG_EXPAND_SZ*/, std::u16string(u"%SystemRoot%\0", 13));
  reg.PutDword(kKey, u"number", 1);
  std::u16string out;
  EXPECT_EQ(ReadRegistryString(reg, kKey, u"expand", out), win::kErrorInvalidData);
  EXPECT_EQ(ReadRegistryString(reg, kKey, u"number", out), win::kErrorInvalidData);
  EXPECT_EQ(ReadRegistryString(reg, kKey, u"missing", out), 2u);
}

TEST(ReadRegistryString, AValueThatGrewBetweenTheReadsGivesMoreData) {
  FakeRegistry reg;
  reg.Put(kKey, u"sz", kRegSz, std::u16string(u"ab\0", 3));
  reg.grow_on_second_read = std::string(4, 'x');
  std::u16string out;
  EXPECT_EQ(ReadRegistryString(reg, kKey, u"sz", out), 234u);
}

TEST(ReadRegistryString, ValuesWithoutRoomForATerminatorAreEmptyNotHuge) {
  FakeRegistry reg;
  reg.values[kKey + u"|zero"] = {kRegSz, std::string()};
  reg.values[kKey + u"|odd"] = {kRegSz, std::string("a\0b", 3)};
  std::u16string out = u"stale";
  EXPECT_EQ(ReadRegistryString(reg, kKey, u"zero", out), 0u);
  EXPECT_EQ(out, u"");
  EXPECT_EQ(ReadRegistryString(reg, kKey, u"odd", out), 0u);
  EXPECT_EQ(out, u"");  // 3 bytes: 3 / 2 - 1 = 0 units
}

TEST(ReadRegistryString, AnOddByteCountGetsRoomForEveryByteTheReadMayFill) {
  FakeRegistry reg;
  std::u16string out;
  reg.destination = &out;
  const std::string odd_values[] = {std::string("a\0b", 3), std::string("h\0i\0\0", 5),
                                    std::string("x", 1)};
  for (const std::string& bytes : odd_values) {
    reg.values[kKey + u"|odd"] = {kRegSz, bytes};
    reg.reads = 0;
    EXPECT_EQ(ReadRegistryString(reg, kKey, u"odd", out), 0u) << bytes.size();
    EXPECT_EQ(reg.largest_claimed_overrun, 0u) << bytes.size() << " bytes";
  }
  EXPECT_EQ(out, u"");  // 1 byte: no terminator to drop, empty
}

TEST(TextUnitsForBytes, DropsTheFinalTerminator) {
  EXPECT_EQ(TextUnitsForBytes(0), 0u);
  EXPECT_EQ(TextUnitsForBytes(1), 0u);
  EXPECT_EQ(TextUnitsForBytes(2), 0u);
  EXPECT_EQ(TextUnitsForBytes(12), 5u);
  EXPECT_EQ(TextUnitsForBytes(13), 5u);
  EXPECT_EQ(StringRestriction(kRegSz), kRrfRtRegSz);
  EXPECT_EQ(StringRestriction(kRegMultiSz), kRrfRtRegMultiSz);
  EXPECT_FALSE(StringRestriction(2));
  EXPECT_FALSE(StringRestriction(4));
}

TEST(CollectRegistry, SwitchValuesAndTheList) {
  const struct {
    std::optional<uint32_t> stored;
    std::optional<bool> expected;
  } cases[] = {{0u, false}, {1u, true}, {2u, false}, {std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    FakeRegistry reg;
    if (c.stored) reg.PutDword(kKey, u"LoadAppInit_DLLs", *c.stored);
    reg.PutDword(kSecure, u"UEFISecureBootEnabled", 1);
    reg.Put(kKey, u"AppInit_DLLs", kRegSz, std::u16string(u"x.dll\0", 6));
    sysinfo::RegistryRawData data = sysinfo::CollectRegistry(reg);
    EXPECT_EQ(data.load_app_init, c.expected);
    EXPECT_EQ(data.secure_boot, std::optional<bool>(true));
    EXPECT_EQ(data.app_init_list, std::optional<std::u16string>(u"x.dll"));
  }
  FakeRegistry none;
  sysinfo::RegistryRawData empty = sysinfo::CollectRegistry(none);
  EXPECT_FALSE(empty.load_app_init);
  EXPECT_FALSE(empty.secure_boot);
  EXPECT_FALSE(empty.app_init_list);
}

}  // namespace
}  // namespace qv::system
