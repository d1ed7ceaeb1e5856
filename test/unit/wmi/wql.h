// The parts of a plain WQL select ("SELECT a, b FROM Class [WHERE ...]") that
// say what it asks of the service: the class and the columns. Used to check
// the add-on's own query texts against the schema.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::wmi {

struct WqlSelect {
  std::u16string class_name;
  std::vector<std::u16string> columns;  // in the text's order; "*" for all
};

// nullopt unless the text is "SELECT <columns> FROM <class>" with an optional
// " WHERE ..." (keywords in any case).
std::optional<WqlSelect> ParseWqlSelect(std::u16string_view wql);

}  // namespace qv::wmi
