#!/usr/bin/env bash
# Lays out the C and C++ sources of src/ and test/ by .clang-format
# (clang-format 14). With --check it changes nothing and fails on any file
# that is not laid out so, naming the lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
formatter=clang-format-14
mapfile -t files < <(find src test -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) | sort)
[ ${#files[@]} -gt 0 ] || { echo "format: no sources found" >&2; exit 1; }
if [ "${1:-}" = --check ]; then
  "$formatter" --dry-run --Werror "${files[@]}"
  echo "format: ${#files[@]} files laid out by .clang-format"
else
  "$formatter" -i "${files[@]}"
fi
