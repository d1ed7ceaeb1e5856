#include "vmdetect/object_namespace_win.h"

#include <cstddef>

#include "win/ntdll_win.h"
#include "win/owners.h"

namespace qv::vmdetect {
namespace {

static_assert(sizeof(CountedString) == sizeof(UNICODE_STRING), "UNICODE_STRING layout");
static_assert(offsetof(CountedString, buffer) == offsetof(UNICODE_STRING, Buffer),
              "UNICODE_STRING layout");
static_assert(sizeof(DirectoryEntryRecord) == 2 * sizeof(UNICODE_STRING),
              "OBJECT_DIRECTORY_INFORMATION layout");

constexpr ACCESS_MASK kDirectoryQuery = 0x0001;
constexpr ACCESS_MASK kKeyEnumerateSubKeys = 0x0008;
constexpr ULONG kKeyBasicInformation = 0;

class Directory final : public ObjectDirectory {
 public:
  explicit Directory(win::unique_nt_handle handle) : handle_(std::move(handle)) {}
  win::NtStatus QueryEntry(void* buffer, uint32_t length, uint32_t* return_length) override {
    return Query(buffer, length, TRUE, return_length);
  }
  win::NtStatus QueryEntries(void* buffer, uint32_t length, uint32_t* return_length) override {
    return Query(buffer, length, FALSE, return_length);
  }

 private:
  win::NtStatus Query(void* buffer, uint32_t length, BOOLEAN single_entry,
                      uint32_t* return_length) {
    auto* query = win::NtCalls().NtQueryDirectoryObject;
    if (!query) return win::kStatusProcedureNotFound;
    ULONG returned = 0;
    LONG status = query(handle_.get(), buffer, length, single_entry, FALSE, &context_, &returned);
    *return_length = returned;
    return status;
  }

  win::unique_nt_handle handle_;
  ULONG context_ = 0;
};

class Namespace final : public ObjectNamespace {
 public:
  win::NtStatus OpenDirectory(const char16_t* path,
                              std::unique_ptr<ObjectDirectory>& directory) override {
    auto* open = win::NtCalls().NtOpenDirectoryObject;
    if (!open) return win::kStatusProcedureNotFound;
    UNICODE_STRING name = win::CountedName(reinterpret_cast<const wchar_t*>(path));
    OBJECT_ATTRIBUTES oa = win::ObjectAttributes(&name, win::kObjCaseInsensitive);
    HANDLE handle = nullptr;
    LONG status = open(&handle, kDirectoryQuery, &oa);
    if (status >= 0 && handle)
      directory = std::make_unique<Directory>(win::unique_nt_handle(handle));
    return status;
  }
};

class Subkeys final : public RegistrySubkeys {
 public:
  explicit Subkeys(win::unique_nt_handle handle) : handle_(std::move(handle)) {}
  win::NtStatus EnumerateKey(uint32_t index, void* buffer, uint32_t length,
                             uint32_t* result_length) override {
    auto* enumerate = win::NtCalls().NtEnumerateKey;
    if (!enumerate) return win::kStatusProcedureNotFound;
    ULONG result = 0;
    LONG status = enumerate(handle_.get(), index, kKeyBasicInformation, buffer, length, &result);
    *result_length = result;
    return status;
  }

 private:
  win::unique_nt_handle handle_;
};

class KeyOpener final : public RegistryKeyOpener {
 public:
  std::unique_ptr<RegistrySubkeys> OpenKey(const char16_t* path) override {
    auto* open = win::NtCalls().NtOpenKey;
    if (!open) return nullptr;
    UNICODE_STRING name = win::CountedName(reinterpret_cast<const wchar_t*>(path));
    OBJECT_ATTRIBUTES oa = win::ObjectAttributes(&name, win::kObjCaseInsensitive);
    // Whatever a failed open leaves in the handle is not a handle of ours.
    HANDLE handle = nullptr;
    if (open(&handle, kKeyEnumerateSubKeys, &oa) < 0 || !handle) return nullptr;
    return std::make_unique<Subkeys>(win::unique_nt_handle(handle));
  }
};

}  // namespace

ObjectNamespace& SystemObjectNamespace() {
  static Namespace* const ns = new Namespace();
  return *ns;
}

RegistryKeyOpener& SystemRegistryKeyOpener() {
  static KeyOpener* const opener = new KeyOpener();
  return *opener;
}

}  // namespace qv::vmdetect
