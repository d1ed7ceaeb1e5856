#include "system/registry.h"

namespace qv::system {

std::optional<uint32_t> StringRestriction(uint32_t type) {
  if (type == kRegSz) return kRrfRtRegSz;
  if (type == kRegMultiSz) return kRrfRtRegMultiSz;
  return std::nullopt;
}

size_t TextUnitsForBytes(uint32_t bytes) {
  // A value of fewer than two bytes has no terminator to drop; it is empty.
  return bytes < 2 ? 0 : bytes / 2 - 1;
}

uint32_t ReadRegistryString(RegistryApi& api, const std::u16string& sub_key,
                            const std::u16string& value_name, std::u16string& out) {
  uint32_t type = 0, size = 0;
  uint32_t status =
      api.GetValue(sub_key, value_name, kRrfRtAny | kRrfNoExpand, &type, nullptr, &size);
  if (status != 0) return status;
  const std::optional<uint32_t> restriction = StringRestriction(type);
  if (!restriction) return win::kErrorInvalidData;
  // Room for every byte the first read reported: an odd byte count must not
  // leave the buffer one byte short of the size the second read may fill.
  out.assign((static_cast<size_t>(size) + 1) / 2, u'\0');
  status = api.GetValue(sub_key, value_name, *restriction, nullptr,
                        out.empty() ? nullptr : out.data(), &size);
  if (status != 0) return status;
  out.resize(TextUnitsForBytes(size) < out.size() ? TextUnitsForBytes(size) : out.size());
  return 0;
}

std::optional<uint32_t> ReadRegistryDword(RegistryApi& api, const std::u16string& sub_key,
                                          const std::u16string& value_name) {
  uint32_t value = 0, size = sizeof value;
  if (api.GetValue(sub_key, value_name, kRrfRtRegDword, nullptr, &value, &size) != 0)
    return std::nullopt;
  return value;
}

}  // namespace qv::system
