// The process's claim of its one copy of the binary (see one_copy.h).
#pragma once

#include <string>

namespace qv::wmi {

struct CopyClaim {
  // This copy holds the process's claim (made now, or at an earlier
  // registration of this copy).
  bool mine = false;
  // The path of this copy and, when the claim is another's, the path that
  // copy recorded (empty when it could not be read), as UTF-8.
  std::string this_copy;
  std::string loaded;
};

// Claims the process for this copy, once per load of the binary: a named
// section whose name holds the process id, made at the first registration and
// held for the binary's life, with this copy's path written into it.
CopyClaim ClaimProcess();

}  // namespace qv::wmi
