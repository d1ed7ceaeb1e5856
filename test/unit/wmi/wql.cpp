#include "wmi/wql.h"

#include "core/text.h"

namespace qv::wmi {
namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Where the keyword stands as a word of its own, or npos.
size_t FindKeyword(std::u16string_view text, std::u16string_view keyword) {
  for (size_t at = 0; at + keyword.size() <= text.size(); ++at) {
    if (!core::EqualsIgnoreAsciiCase(text.substr(at, keyword.size()), keyword)) continue;
    const bool starts = at == 0 || IsSpace(text[at - 1]);
    const size_t end = at + keyword.size();
    const bool ends = end == text.size() || IsSpace(text[end]);
    if (starts && ends) return at;
  }
  return std::u16string_view::npos;
}

}  // namespace

std::optional<WqlSelect> ParseWqlSelect(std::u16string_view wql) {
  std::u16string_view text = Trimmed(wql);
  if (FindKeyword(text, u"SELECT") != 0) return std::nullopt;
  text.remove_prefix(6);
  const size_t from = FindKeyword(text, u"FROM");
  if (from == std::u16string_view::npos) return std::nullopt;
  WqlSelect select;
  std::u16string_view columns = text.substr(0, from);
  for (;;) {
    const size_t comma = columns.find(u',');
    const std::u16string_view column = Trimmed(columns.substr(0, comma));
    if (column.empty()) return std::nullopt;
    select.columns.emplace_back(column);
    if (comma == std::u16string_view::npos) break;
    columns.remove_prefix(comma + 1);
  }
  std::u16string_view rest = Trimmed(text.substr(from + 4));
  const size_t where = FindKeyword(rest, u"WHERE");
  const std::u16string_view class_name = Trimmed(rest.substr(0, where));
  if (class_name.empty() || class_name.find(u' ') != std::u16string_view::npos) return std::nullopt;
  select.class_name = std::u16string(class_name);
  return select;
}

}  // namespace qv::wmi
