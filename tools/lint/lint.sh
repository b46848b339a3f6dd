#!/usr/bin/env bash
# Static analysis of the library, the simulated server and the tools: clang-tidy
# with the checks of .clang-tidy and cppcheck with the suppressions beside this
# script. Any finding fails. Usage: tools/lint/lint.sh [JOBS]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$top"
jobs=${1:-$(nproc 2>/dev/null || echo 2)}
dir=build-lint

# Only the compile database is needed: configure, do not build. Without the tests
# the database holds exactly the library, sim/ and tools/.
cmake -S . -B "$dir" -DKTRBAS_TESTS=OFF -DKTRBAS_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

status=0
echo "clang-tidy ($jobs jobs)"
start=$SECONDS
# Every check of .clang-tidy is an error (WarningsAsErrors), so a finding fails the run.
# run-clang-tidy always asks for colours; the log keeps plain text.
if ! run-clang-tidy-14 -clang-tidy-binary clang-tidy-14 -p "$dir" -j "$jobs" -quiet 2>&1 |
  sed 's/\x1b\[[0-9;]*m//g' >"$dir/clang-tidy.log"; then
  grep -E -A12 '(warning|error): ' "$dir/clang-tidy.log" || cat "$dir/clang-tidy.log"
  status=1
fi
echo "clang-tidy: $((SECONDS - start)) s"

echo "cppcheck ($jobs jobs)"
start=$SECONDS
mkdir -p "$dir/cppcheck"
# unix32: the product is the i386 build (32-bit long and pointers).
cppcheck --project="$dir/compile_commands.json" --cppcheck-build-dir="$dir/cppcheck" -j "$jobs" \
  --enable=warning,performance,portability --platform=unix32 \
  --library=posix --library=gnu \
  --inline-suppr --suppressions-list=tools/lint/cppcheck-suppressions.txt \
  --error-exitcode=1 --quiet \
  --template='{file}:{line}:{column}: {severity}: {message} [{id}]' || status=1
echo "cppcheck: $((SECONDS - start)) s"

exit "$status"
