#include "vmdetect/firmware.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "vmdetect/fake_firmware_query.h"
#include "vmdetect/fake_system_api.h"

namespace qv::vmdetect {
namespace {

using testing::Bytes;
using testing::FakeSystemApi;
using testing::TableQuery;

// Answers the class-76 query from a script of replies and records each
// request as the code under test filled it.
class ScriptedQuery : public FirmwareQuery {
 public:
  struct Reply {
    win::NtStatus status;
    uint32_t return_length;
    std::vector<uint8_t> table;  // written after the request record
  };
  struct Request {
    uint32_t provider, action, table_id, record_length, buffer_length;
  };
  std::deque<Reply> replies;
  std::vector<Request> requests;

  win::NtStatus QueryFirmwareInformation(void* buffer, uint32_t length,
                                         uint32_t* return_length) override {
    auto* b = static_cast<uint8_t*>(buffer);
    requests.push_back({LoadLe32(b), LoadLe32(b + 4), LoadLe32(b + 8), LoadLe32(b + 12), length});
    if (replies.empty()) return win::kStatusNotImplemented;
    Reply r = replies.front();
    replies.pop_front();
    if (kFirmwareRequestSize + r.table.size() <= length && !r.table.empty()) {
      std::memcpy(b + kFirmwareRequestSize, r.table.data(), r.table.size());
    }
    *return_length = r.return_length;
    return r.status;
  }
};

class FirmwareTableTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(api.live_blocks(), 0u) << "every heap block goes back";
    EXPECT_EQ(api.bad_frees, 0);
  }
  // A scan as the first of a fresh call.
  std::vector<std::string> Scan(uint32_t provider, uint32_t id, const NarrowTable& signatures) {
    FirmwareTables tables(api, query);
    return ScanFirmwareSignatures(tables, provider, id, signatures);
  }
  FakeSystemApi api;
  ScriptedQuery query;
};

TEST_F(FirmwareTableTest, CurrentSystemsAskTheKernelWithARequestRecord) {
  query.replies.push_back({win::kStatusSuccess, 147, Bytes("SMBIOS")});
  FirmwareBuffer table = ReadFirmwareTable(api, query, kProviderRsmb, 0);
  ASSERT_TRUE(table);
  EXPECT_EQ(table.length, 147u);
  ASSERT_EQ(query.requests.size(), 1u);
  EXPECT_EQ(query.requests[0].provider, kProviderRsmb);
  EXPECT_EQ(query.requests[0].action, 1u);
  EXPECT_EQ(query.requests[0].table_id, 0u);
  EXPECT_EQ(query.requests[0].record_length, 4096u);
  EXPECT_EQ(query.requests[0].buffer_length, 4096u);
  EXPECT_EQ(std::memcmp(table.block.data() + 16, "SMBIOS", 6), 0);
}

TEST_F(FirmwareTableTest, UnservedOrEmptyAnswersGiveNothing) {
  for (win::NtStatus status : {win::kStatusNotImplemented, win::kStatusInvalidInfoClass,
                               win::kStatusInvalidDeviceRequest}) {
    query.replies = {{status, 16, {}}};
    EXPECT_FALSE(ReadFirmwareTable(api, query, kProviderFirm, kFirmLowArea)) << std::hex << status;
  }
  query.replies = {{win::kStatusSuccess, 0, {}}};
  EXPECT_FALSE(ReadFirmwareTable(api, query, kProviderAcpi, 0x50434146));
}

TEST_F(FirmwareTableTest, TooSmallABufferIsRetriedOnceAtTheNeededLength) {
  std::vector<uint8_t> big(6000 - 16, 'x');
  query.replies = {{win::kStatusBufferTooSmall, 6000, {}}, {win::kStatusSuccess, 6000, big}};
  FirmwareBuffer table = ReadFirmwareTable(api, query, kProviderRsmb, 0);
  ASSERT_TRUE(table);
  EXPECT_EQ(table.length, 6000u);
  ASSERT_EQ(query.requests.size(), 2u);
  EXPECT_EQ(query.requests[1].record_length, 6000u);
  EXPECT_EQ(query.requests[1].buffer_length, 6000u);
  EXPECT_EQ(query.requests[1].provider, kProviderRsmb);

  query.requests.clear();
  query.replies = {{win::kStatusBufferTooSmall, 6000, {}}, {win::kStatusUnsuccessful, 6000, {}}};
  EXPECT_FALSE(ReadFirmwareTable(api, query, kProviderRsmb, 0));

  // A needed length too short for the request record itself is no answer.
  query.requests.clear();
  query.replies = {{win::kStatusBufferTooSmall, 8, {}}};
  EXPECT_FALSE(ReadFirmwareTable(api, query, kProviderRsmb, 0));
  EXPECT_EQ(query.requests.size(), 1u);
}

TEST_F(FirmwareTableTest, ReportedLengthsNeverReachPastTheBuffer) {
  query.replies = {{win::kStatusSuccess, 9000, {}}};
  FirmwareBuffer first = ReadFirmwareTable(api, query, kProviderRsmb, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.length, 4096u);
  query.replies = {{win::kStatusBufferTooSmall, 5000, {}}, {win::kStatusSuccess, 7000, {}}};
  FirmwareBuffer second = ReadFirmwareTable(api, query, kProviderRsmb, 0);
  ASSERT_TRUE(second);
  EXPECT_EQ(second.length, 5000u);
}

TEST_F(FirmwareTableTest, AllocationFailureGivesNothing) {
  api.allocations_before_failure = 0;
  EXPECT_FALSE(ReadFirmwareTable(api, query, kProviderRsmb, 0));
  EXPECT_TRUE(query.requests.empty());
  api.allocations_before_failure = 1;
  query.replies = {{win::kStatusBufferTooSmall, 5000, {}}};
  EXPECT_FALSE(ReadFirmwareTable(api, query, kProviderRsmb, 0));
}

TEST(SignaturesInBytes, EveryOffsetAtWhichTheSignatureFits) {
  const std::string buffer("VMware, Inc.\0xxInnotek", 22);
  const auto* b = reinterpret_cast<const uint8_t*>(buffer.data());
  struct Case {
    const char* what;
    NarrowTable signatures;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"at offset 0", {"VMware"}, {"VMware"}},
      {"ending exactly at the end", {"Innotek"}, {"Innotek"}},
      {"the whole buffer", {std::string_view(buffer)}, {buffer}},
      {"longer than the buffer", {std::string_view("VMware, Inc.\0xxInnotek!", 23)}, {}},
      {"absent", {"Parallels"}, {}},
      {"case matters", {"vmware"}, {}},
      {"signature order, each once",
       {"Inc.", "VMware", "VMware, Inc.", "Inc."},
       {"Inc.", "VMware", "VMware, Inc.", "Inc."}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SignaturesInBytes(b, buffer.size(), c.signatures), c.found) << c.what;
  }
  // A signature that occurs twice is listed once.
  const std::string twice = "QEMUQEMU";
  EXPECT_EQ(
      SignaturesInBytes(reinterpret_cast<const uint8_t*>(twice.data()), twice.size(), {"QEMU"}),
      (std::vector<std::string>{"QEMU"}));
  EXPECT_TRUE(SignaturesInBytes(b, 0, {"V"}).empty());
}

TEST_F(FirmwareTableTest, ScanReadsTheWholeBufferRequestRecordIncluded) {
  // The table is only the bytes the system reported: 16 + 12.
  query.replies = {{win::kStatusSuccess, 28, Bytes("VMware, Inc.VirtualBox")}};
  EXPECT_EQ(Scan(kProviderRsmb, 0, {"VMware", "VMware, Inc.", "VirtualBox"}),
            (std::vector<std::string>{"VMware", "VMware, Inc."}));
  // The provider's bytes in the record, in memory order.
  query.replies = {{win::kStatusSuccess, 16, {}}};
  EXPECT_EQ(Scan(kProviderRsmb, 0, {"BMSR"}), (std::vector<std::string>{"BMSR"}));
}

TEST_F(FirmwareTableTest, ScanOfAnUnimplementedTableIsEmpty) {
  EXPECT_TRUE(Scan(kProviderFirm, kFirmLowArea, {"VMware"}).empty());
}

TEST(PrintableFirmwareText, KeepsPrintableAsciiTabLineEndsAndNul) {
  std::vector<uint8_t> all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<uint8_t>(b));
  std::string expected;
  expected.push_back('\0');
  expected += "\t\n\r";
  for (int b = 0x20; b <= 0x7E; ++b) expected.push_back(static_cast<char>(b));
  EXPECT_EQ(PrintableFirmwareText(all.data(), all.size()), expected);
  EXPECT_EQ(PrintableFirmwareText(nullptr, 0), "");
}

TEST(SplitFirmwareText, NulEndsEveryTokenEmptyOnesIncluded) {
  using V = std::vector<std::string>;
  struct Case {
    std::string text;
    V tokens;
  };
  const Case cases[] = {
      {std::string(""), V{}},
      {std::string("abc"), V{"abc"}},
      {std::string("abc\0", 4), V{"abc"}},
      {std::string("a\0\0b", 4), V{"a", "", "b"}},
      {std::string("\0", 1), V{""}},
      {std::string("\0a\0", 3), V{"", "a"}},
      {std::string("a\0b\0\0", 5), V{"a", "b", ""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitFirmwareText(c.text), c.tokens) << ::testing::PrintToString(c.text);
}

class FirmwareTextTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(api.live_blocks(), 0u); }
  // One call's gathering.
  void Gather(DetectionEvidence& evidence) {
    FirmwareTables tables(api, kernel);
    GatherFirmwareTokens(tables, evidence);
  }
  FakeSystemApi api;
  TableQuery kernel;
};

TEST_F(FirmwareTextTest, FirmTokensJoinBothAreasBeforeSplitting) {
  kernel.tables[{kProviderFirm, kFirmLowArea}] = std::string("Bochs\0QE", 8);
  kernel.tables[{kProviderFirm, kFirmHighArea}] = std::string("MU BIOS\0tail", 12);
  kernel.tables[{kProviderRsmb, 0}] = std::string("\x01QEMU\0\0Standard PC\0", 19);
  DetectionEvidence evidence;
  evidence.firm_tokens = {"stale"};
  Gather(evidence);
  EXPECT_EQ(evidence.firm_tokens, (std::vector<std::string>{"Bochs", "QEMU BIOS", "tail"}));
  EXPECT_EQ(evidence.rsmb_tokens, (std::vector<std::string>{"QEMU", "", "Standard PC"}));
  EXPECT_EQ(JoinTokens(evidence.firm_tokens), "BochsQEMU BIOStail");
  EXPECT_EQ(JoinTokens(evidence.rsmb_tokens).find('\0'), std::string::npos);
}

TEST_F(FirmwareTextTest, MissingAreasGiveNoTokens) {
  DetectionEvidence none;
  Gather(none);
  EXPECT_TRUE(none.firm_tokens.empty());
  EXPECT_TRUE(none.rsmb_tokens.empty());
  kernel.tables[{kProviderFirm, kFirmHighArea}] = "only high";
  DetectionEvidence high;
  Gather(high);
  EXPECT_EQ(high.firm_tokens, (std::vector<std::string>{"only high"}));
}

// The text comes from the call's shared kernel reads: no table is read twice
// whoever else scans it.
TEST_F(FirmwareTextTest, TheTextComesFromTheSharedReads) {
  kernel.tables[{kProviderFirm, kFirmLowArea}] = std::string("Bochs\0QE", 8);
  kernel.tables[{kProviderFirm, kFirmHighArea}] = std::string("MU BIOS\0tail\x01", 13);
  kernel.tables[{kProviderRsmb, 0}] = std::string("\x01QEMU\0\0Standard PC\0", 19);
  FirmwareTables tables(api, kernel);
  DetectionEvidence evidence;
  GatherFirmwareTokens(tables, evidence);
  EXPECT_EQ(evidence.firm_tokens, (std::vector<std::string>{"Bochs", "QEMU BIOS", "tail"}));
  EXPECT_EQ(evidence.rsmb_tokens, (std::vector<std::string>{"QEMU", "", "Standard PC"}));
  EXPECT_EQ(ScanFirmwareSignatures(tables, kProviderFirm, kFirmLowArea, {"Bochs"}),
            (std::vector<std::string>{"Bochs"}));
  EXPECT_EQ(ScanFirmwareSignatures(tables, kProviderRsmb, 0, {"QEMU"}),
            (std::vector<std::string>{"QEMU"}));
  EXPECT_EQ(kernel.queries, 3) << "each table read once";
  EXPECT_EQ(api.firmware_reads, 0) << "nothing asked of GetSystemFirmwareTable";
}

// A kernel that copies the table but leaves the record's length as the
// request set it (the whole buffer): the text is what follows the record up
// to the bytes the kernel returned, never the record's stated length, which
// would reach 16 bytes past the block.
TEST_F(FirmwareTableTest, TextStopsAtTheReturnedBytesWhateverTheRecordSays) {
  const std::string table("\x01QEMU\0Standard PC", 17);
  const uint32_t needed = static_cast<uint32_t>(kFirmwareRequestSize + table.size());
  struct Case {
    const char* what;
    std::deque<ScriptedQuery::Reply> replies;
    uint32_t record_length;  // as the last request set it, and the kernel left it
  };
  const Case cases[] = {
      {"the retry at the needed length",
       {{win::kStatusBufferTooSmall, needed, {}}, {win::kStatusSuccess, needed, Bytes(table)}},
       needed},
      {"the first buffer", {{win::kStatusSuccess, needed, Bytes(table)}}, 4096},
  };
  for (const Case& c : cases) {
    query.replies = c.replies;
    query.requests.clear();
    FirmwareTables tables(api, query);
    EXPECT_EQ(tables.Text(kProviderRsmb, 0), std::string("QEMU\0Standard PC", 16)) << c.what;
    ASSERT_FALSE(query.requests.empty()) << c.what;
    EXPECT_EQ(LoadLe32(tables.Table(kProviderRsmb, 0).block.data() + 12), c.record_length)
        << c.what << ": the record still says the request's length";
  }
}

// ACPI tables: a header of 36 bytes with the OEM id at offset 10.
std::vector<uint8_t> AcpiTable(const char* signature, std::string oem_id, size_t length = 36) {
  std::vector<uint8_t> t(length, 0);
  std::memcpy(t.data(), signature, std::min<size_t>(4, length));
  oem_id.resize(6, ' ');
  if (length >= 16) std::memcpy(t.data() + 10, oem_id.data(), 6);
  return t;
}

uint32_t Sig(const char* name) {
  uint32_t v = 0;
  std::memcpy(&v, name, 4);
  return v;
}

class AcpiTest : public ::testing::Test {
 protected:
  void Add(const char* name, const std::string& oem_id, size_t length = 36) {
    api.listings[kProviderAcpi].push_back(Sig(name));
    api.tables[{kProviderAcpi, Sig(name)}] = AcpiTable(name, oem_id, length);
  }
  AcpiFindings Analyze() {
    SystemAcpiTableSource source(api);
    return AnalyzeAcpiTables(source);
  }
  void TearDown() override { EXPECT_EQ(api.live_blocks(), 0u); }
  FakeSystemApi api;
  using Set = std::set<std::string>;
};

TEST_F(AcpiTest, HpetWaetApic) {
  Add("HPET", "ALASKA");
  Add("WAET", "VBOX  ");
  Add("APIC", "vbox");
  AcpiFindings f = Analyze();
  EXPECT_EQ(f.missing_signatures, Set{});
  EXPECT_EQ(f.hypervisor_signatures, Set{"WAET"});
  EXPECT_EQ(f.oem_ids, (Set{"VBOX  ", "vbox  "}))
      << "six characters, trailing spaces kept, case ignored";
}

TEST_F(AcpiTest, WithoutHpetItIsMissing) {
  Add("FACP", "BOCHS ");
  Add("DSDT", "BOCHS ");
  AcpiFindings f = Analyze();
  EXPECT_EQ(f.missing_signatures, Set{"HPET"});
  EXPECT_EQ(f.hypervisor_signatures, Set{});
  EXPECT_EQ(f.oem_ids, Set{"BOCHS "}) << "a table listed twice counts once";
}

TEST_F(AcpiTest, AnUnreadableListGivesThreeEmptySets) {
  for (uint32_t error : {1u, 0u}) {  // 0: the call failed without setting an error (Wine)
    api.failure_error = error;
    AcpiFindings f = Analyze();
    EXPECT_TRUE(f.missing_signatures.empty()) << error;
    EXPECT_TRUE(f.hypervisor_signatures.empty()) << error;
    EXPECT_TRUE(f.oem_ids.empty()) << error;
  }
}

TEST_F(AcpiTest, TablesWithoutAReadableOemIdStillCount) {
  Add("HPET", "VMWARE", 15);  // too short for the OEM id field
  Add("WAET", "PRLS  ");
  api.tables.erase({kProviderAcpi, Sig("WAET")});  // listed, not readable
  AcpiFindings f = Analyze();
  EXPECT_EQ(f.missing_signatures, Set{});
  EXPECT_EQ(f.hypervisor_signatures, Set{"WAET"});
  EXPECT_EQ(f.oem_ids, Set{});
}

TEST_F(AcpiTest, OemIdReadsSixBytesAtOffsetTen) {
  Add("SSDT", "MSFTVM");
  SystemAcpiTableSource source(api);
  std::string oem;
  EXPECT_EQ(source.ReadOemId(Sig("SSDT"), oem), 0u);
  EXPECT_EQ(oem, "MSFTVM");
  api.tables[{kProviderAcpi, Sig("SHRT")}] = AcpiTable("SHRT", "VBOX", 16);
  EXPECT_EQ(source.ReadOemId(Sig("SHRT"), oem), 0u);
  EXPECT_EQ(oem, "VBOX  ");
  api.tables[{kProviderAcpi, Sig("TINY")}] = AcpiTable("TINY", "VBOX", 15);
  EXPECT_NE(source.ReadOemId(Sig("TINY"), oem), 0u);
  api.failure_error = 0;
  EXPECT_NE(source.ReadOemId(Sig("NONE"), oem), 0u) << "a failure is never reported as 0";
}

TEST(AcpiTableName, MemoryOrderCutAtNul) {
  EXPECT_EQ(AcpiTableName(Sig("HPET")), "HPET");
  EXPECT_EQ(AcpiTableName(0x00434241), "ABC");
  EXPECT_EQ(AcpiTableName(0x41004241), "AB");
  EXPECT_EQ(AcpiTableName(0), "");
}

}  // namespace
}  // namespace qv::vmdetect

namespace qv::vmdetect {
namespace {

// Reports a list size that is not a multiple of 4 and checks the buffer it is
// then given is never described as larger than the entries it holds.
class OddSizeListing : public testing::FakeSystemApi {
 public:
  uint32_t size_given = 0;
  uint32_t EnumSystemFirmwareTables(uint32_t, void* buffer, uint32_t size) override {
    if (!buffer) return 10;
    size_given = size;
    const uint32_t two[] = {0x54455048, 0x54454157};  // HPET, WAET
    std::memcpy(buffer, two, std::min<uint32_t>(size, 8));
    return std::min<uint32_t>(size, 8);
  }
};

TEST(SystemAcpiTableSource, TheListBufferIsDescribedByItsEntries) {
  OddSizeListing api;
  SystemAcpiTableSource source(api);
  std::vector<uint32_t> tables;
  EXPECT_EQ(source.ListTables(tables), 0u);
  EXPECT_EQ(api.size_given, 8u);
  EXPECT_EQ(tables, (std::vector<uint32_t>{0x54455048, 0x54454157}));
}

}  // namespace
}  // namespace qv::vmdetect
