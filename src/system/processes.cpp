#include "system/processes.h"

#include <algorithm>

#include "core/text.h"

namespace qv::system {

std::u16string_view ExeFileName(const ProcessEntry& entry) noexcept {
  const char16_t* begin = entry.szExeFile;
  const char16_t* end = std::find(begin, begin + ProcessEntry::kExeFileCapacity, u'\0');
  return {begin, static_cast<size_t>(end - begin)};
}

void SetExeFileName(ProcessEntry& entry, std::u16string_view name) noexcept {
  const size_t n = std::min(name.size(), ProcessEntry::kExeFileCapacity - 1);
  std::copy_n(name.data(), n, entry.szExeFile);
  std::fill(entry.szExeFile + n, entry.szExeFile + ProcessEntry::kExeFileCapacity, u'\0');
}

bool ExecutableNameMatches(std::u16string_view name, const NameList& names) {
  for (const std::u16string& candidate : names) {
    if (core::EqualsIgnoreAsciiCase(name, candidate)) return true;
  }
  return false;
}

ProcessOpStatus FindProcessesByNames(ProcessApi& api, const NameList& names, ProcessList& found) {
  return api.VisitProcesses([&](const ProcessEntry& entry) {
    if (ExecutableNameMatches(ExeFileName(entry), names)) found.push_back(entry);
  });
}

ProcessOpStatus FindProcessesByName(ProcessApi& api, std::u16string_view name, ProcessList& found) {
  return FindProcessesByNames(api, NameList{std::u16string(name)}, found);
}

bool IsProcessRunning(ProcessApi& api, std::u16string_view name) {
  ProcessList found;
  return FindProcessesByName(api, name, found) == ProcessOpStatus::Ok && !found.empty();
}

ProcessOpStatus TerminateProcessesByName(ProcessApi& api, std::u16string_view name) {
  ProcessList found;
  const ProcessOpStatus searched = FindProcessesByName(api, name, found);
  if (searched != ProcessOpStatus::Ok) return searched;
  ProcessOpStatus status = ProcessOpStatus::Ok;
  for (const ProcessEntry& entry : found) {
    if (!api.TerminateProcessById(entry.th32ProcessID)) status = ProcessOpStatus::TerminateFailed;
  }
  return status;
}

namespace {

// The image record for a path that was read: the name is the text after the
// last backslash; a path without one leaves the name at its fallback.
ProcessImage ImageFromPath(std::u16string path) {
  ProcessImage image;
  const size_t slash = path.rfind(u'\\');
  if (slash != std::u16string::npos) image.processName = path.substr(slash + 1);
  image.executablePath = std::move(path);
  return image;
}

}  // namespace

ProcessImage LookupProcessImage(ProcessApi& api, uint32_t process_id) {
  std::optional<std::u16string> path = api.QueryImagePath(process_id);
  if (!path) return ProcessImage{};
  return ImageFromPath(std::move(*path));
}

}  // namespace qv::system
