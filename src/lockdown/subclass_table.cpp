#include "lockdown/subclass_table.h"

namespace qv::lockdown {

bool SubclassTable::Insert(WindowHandle window, WindowProcedure saved) {
  return entries_.emplace(window, saved).second;
}

WindowProcedure SubclassTable::Saved(WindowHandle window) const {
  auto it = entries_.find(window);
  return it == entries_.end() ? 0 : it->second;
}

void SubclassTable::Remove(WindowHandle window) { entries_.erase(window); }

void ReplaceForQuery(WindowLayer& layer, SubclassTable& table, int code, WindowHandle window,
                     std::uint32_t message, WindowProcedure refuse_procedure) {
  if (code < 0 || message != kGetObjectMessage) return;
  if (layer.GetProcedureA(window) == refuse_procedure) return;
  const WindowProcedure saved = layer.SetProcedureA(window, refuse_procedure);
  if (saved == 0) return;
  table.Insert(window, saved);
}

std::intptr_t RefuseAccessibility(WindowLayer& layer, SubclassTable& table, WindowHandle window,
                                  std::uint32_t message, std::uintptr_t wparam,
                                  std::intptr_t lparam) {
  const WindowProcedure saved = table.Saved(window);
  if (saved == 0) return 0;
  if (layer.SetProcedureW(window, saved) != 0) table.Remove(window);
  if (message == kGetObjectMessage) return 0;
  return layer.CallProcedureA(saved, window, message, wparam, lparam);
}

}  // namespace qv::lockdown
