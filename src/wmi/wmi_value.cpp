#include "wmi/wmi_value.h"

#include <string_view>
#include <utility>

#include "core/text.h"

namespace qv::wmi {

namespace {

// Text up to the first NUL as UTF-8; a null pointer gives empty text.
std::string TextUpToNul(const char16_t* text) {
  if (text == nullptr) return {};
  return core::Utf16ToUtf8(std::u16string_view(text));
}

}  // namespace

std::string ToColumnName(const char16_t* name) { return TextUpToNul(name); }

WmiValue ToWmiValue(const VariantFields& v) {
  WmiValue out;
  switch (v.vt) {
    case kVtEmpty:
      break;
    case kVtNull:
      out.tag = kVtNull;
      break;
    case kVtI2:
      out.tag = kVtI2;
      out.value.emplace(std::in_place_index<kShort>, static_cast<int32_t>(v.i2));
      break;
    case kVtI4:
      out.tag = kVtI4;
      out.value.emplace(std::in_place_index<kLong>, v.i4);
      break;
    case kVtR4:
      out.tag = kVtR4;
      out.value.emplace(std::in_place_index<kSingle>, v.r4);
      break;
    case kVtR8:
      out.tag = kVtR8;
      out.value.emplace(std::in_place_index<kDouble>, v.r8);
      break;
    case kVtBstr:
      out.tag = kVtBstr;
      out.value.emplace(std::in_place_index<kText>, TextUpToNul(v.bstr));
      break;
    case kVtUi1:
      out.tag = kVtUi1;
      out.value.emplace(std::in_place_index<kByte>, v.ui1);
      break;
    case kVtUint:
      out.tag = kVtUint;
      out.value.emplace(std::in_place_index<kUnsigned>, v.uint_value);
      break;
    default:
      break;  // not accepted: tag 0, no value
  }
  return out;
}

}  // namespace qv::wmi
