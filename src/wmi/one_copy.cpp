#include "wmi/one_copy.h"

namespace qv::wmi {

std::string SecondCopyMessage(std::string_view this_copy, std::string_view loaded) {
  std::string message = "quorvane-native is loaded in this process already";
  if (!loaded.empty()) {
    message += " from ";
    message += loaded;
  }
  message += "; a second copy of its binary";
  if (!this_copy.empty()) {
    message += " (";
    message += this_copy;
    message += ")";
  }
  message += " cannot load beside it: load the package from one path only";
  return message;
}

}  // namespace qv::wmi
