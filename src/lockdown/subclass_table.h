// Accessibility-query refusal for the windows of the host's main thread: the
// table of windows whose procedure is replaced for one message, and the two
// steps of the replacement cycle, written against a small window layer so the
// cycle runs apart from the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

namespace qv::lockdown {

using WindowHandle = std::uintptr_t;
using WindowProcedure = std::uintptr_t;  // 0 means none

inline constexpr std::uint32_t kGetObjectMessage = 0x003D;

// Window -> the procedure saved when it was replaced, ordered by handle value.
class SubclassTable {
 public:
  // Records the pair unless the window already has an entry, which then stays.
  bool Insert(WindowHandle window, WindowProcedure saved);
  // The saved procedure, 0 when the window has no entry.
  WindowProcedure Saved(WindowHandle window) const;
  void Remove(WindowHandle window);

 private:
  std::map<WindowHandle, WindowProcedure> entries_;
};

// The window-procedure calls of the cycle. Reading and replacing use the ANSI
// calls, restoring uses the Unicode call, forwarding uses the ANSI call; the
// system keeps the window's character set right across that mix.
class WindowLayer {
 public:
  virtual ~WindowLayer() = default;
  virtual WindowProcedure GetProcedureA(WindowHandle window) = 0;
  // Both return the procedure replaced, 0 on failure.
  virtual WindowProcedure SetProcedureA(WindowHandle window, WindowProcedure procedure) = 0;
  virtual WindowProcedure SetProcedureW(WindowHandle window, WindowProcedure procedure) = 0;
  virtual std::intptr_t CallProcedureA(WindowProcedure procedure, WindowHandle window,
                                       std::uint32_t message, std::uintptr_t wparam,
                                       std::intptr_t lparam) = 0;
};

// Hook step, for a message about to reach a window of this thread: a query
// gets the window's procedure replaced by refuse_procedure. The caller passes
// the hook call on afterwards in every case.
void ReplaceForQuery(WindowLayer& layer, SubclassTable& table, int code, WindowHandle window,
                     std::uint32_t message, WindowProcedure refuse_procedure);

// The replacing procedure: puts the saved procedure back, answers a query
// with 0 and forwards anything else. Without a saved procedure it can only
// answer 0.
std::intptr_t RefuseAccessibility(WindowLayer& layer, SubclassTable& table, WindowHandle window,
                                  std::uint32_t message, std::uintptr_t wparam,
                                  std::intptr_t lparam);

}  // namespace qv::lockdown
