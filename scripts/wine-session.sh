# Sourced: keeps one wineserver alive for this prefix while the caller runs
# (values under HKLM\HARDWARE are volatile and vanish when it restarts), and
# stops it, for this prefix only, when the caller exits.
wineserver -p 2>/dev/null || true
# Start the prefix's services and its desktop process now, with nothing for
# them to inherit: Wine starts them on demand, and started from inside a test
# (ctest, or Node's runner) they would keep its output pipe open for the
# server's life, so the runner would wait for that pipe forever. The desktop
# is the prefix's, whichever build's program makes it start.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
if [ -f "$BUILD_WIN/fixtures/start_desktop.exe" ]; then
  wine "$BUILD_WIN/fixtures/start_desktop.exe" </dev/null >/dev/null 2>&1 || true
fi
wine_session_end() { wineserver -k 2>/dev/null || true; }
trap wine_session_end EXIT
# Run a Windows Node.js script with output in files (node.exe fails with
# EBADF when its stdout is a pipe) and show it afterwards. The host is the
# one of the architecture use_arch chose last: one session serves both.
win_node() {
  local out
  out=$(mktemp "$root/build/node-out.XXXXXX")
  local rc=0
  wine "$WIN_NODE" "$@" >"$out" 2>&1 || rc=$?
  # Wine reports the bench's own limits on stderr (no sound card, no volume
  # label for the Z: drive); that is the emulator's noise, not the add-on's.
  grep -v -e '^ALSA lib ' -e '^wine: Read access denied for device' "$out" || true
  rm -f "$out"
  return $rc
}
