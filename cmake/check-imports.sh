#!/usr/bin/env bash
# Checks that the add-on imports only Windows system DLLs and the Node-API
# host: a DLL of the compiler's runtime would have to ship beside it.
set -euo pipefail
# Usage: check-imports.sh TOOL_PREFIX MODULE (TOOL_PREFIX: i686-w64-mingw32 ...)
objdump=$1-objdump
module=$2
# Load-time imports are KnownDLLs only (the loader takes those from System32
# whatever the search order); any other system DLL is loaded at run time from
# System32, or bound at first use through the delay-load hook.
allowed='^(kernel32|user32|advapi32|ole32|oleaut32|msvcrt|ntdll|psapi|shell32|gdi32|ws2_32)\.dll$'
dlls=$("$objdump" -p "$module" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$dlls" ] || { echo "no imports read from $module"; exit 1; }
bad=0
for d in $dlls; do
  if [ "$d" = node.exe ]; then continue; fi
  if ! [[ $d =~ $allowed ]]; then echo "unexpected import: $d"; bad=1; fi
done
# Node-API must come from the host, bound lazily: never a load-time import
# (GNU ld leaves the delay-import directory entry empty, so look for the
# delay descriptor's module name instead).
if echo "$dlls" | grep -qx node.exe; then echo "node.exe is a load-time import"; bad=1; fi
grep -qa 'node\.exe' "$module" || { echo "no delay-load descriptor for node.exe"; bad=1; }
# OLE Automation too (node.exe does not load it; bound at first use, the
# add-on's load stays that of its own file).
if echo "$dlls" | grep -qx oleaut32.dll; then echo "oleaut32.dll is a load-time import"; bad=1; fi
grep -qai 'oleaut32\.dll' "$module" || { echo "no delay-load descriptor for oleaut32.dll"; bad=1; }
# The export table: the two module entry points and nothing else (no test
# seam, no internal object reachable by name from other code in the process).
exports=$("$objdump" -p "$module" | sed -n 's/^\s*\[ *[0-9]*\] \([A-Za-z_][A-Za-z0-9_@]*\)$/\1/p' | sort)
expected=$(printf '%s\n' napi_register_module_v1 node_api_module_get_api_version_v1)
if [ "$exports" != "$expected" ]; then echo "unexpected exports: $(echo $exports)"; bad=1; fi
echo "imports: $(echo $dlls | tr '\n' ' ')"
echo "exports: $(echo $exports)"
exit $bad
