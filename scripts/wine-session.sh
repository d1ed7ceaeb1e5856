# Sourced: keeps one wineserver alive for this prefix while the caller runs
# (values under HKLM\HARDWARE are volatile and vanish when it restarts), and
# stops it, for this prefix only, when the caller exits.
wineserver -p 2>/dev/null || true
wine_session_end() { wineserver -k 2>/dev/null || true; }
trap wine_session_end EXIT
# The session's own processes (services, device hosts) start with its first
# Windows program and inherit that program's standard streams. Start them
# here, on none, so that a caller reading a later program through a pipe
# (ctest) sees the pipe close when that program exits.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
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
