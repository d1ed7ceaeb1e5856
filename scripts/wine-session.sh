# Sourced: keeps one wineserver alive for this prefix while the caller runs
# (values under HKLM\HARDWARE are volatile and vanish when it restarts), and
# stops it, for this prefix only, when the caller exits.
wineserver -p 2>/dev/null || true
# Start the prefix's services now, with nothing for them to inherit: services
# started by the first Windows program under ctest keep its output pipe open
# for the server's life, and ctest then waits for that pipe forever.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
wine_session_end() { wineserver -k 2>/dev/null || true; }
trap wine_session_end EXIT
# Run a Windows Node.js script with output in files (node.exe fails with
# EBADF when its stdout is a pipe) and show it afterwards.
win_node() {
  local out
  out=$(mktemp "$root/build/node-out.XXXXXX")
  local rc=0
  wine "$WIN_NODE" "$@" >"$out" 2>&1 || rc=$?
  cat "$out"
  rm -f "$out"
  return $rc
}
