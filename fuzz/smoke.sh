#!/bin/sh
# Runs every fuzz target on its seed corpus for a bounded time, one after the
# other, each single-process; fails on the first target that finds a fault.
#   fuzz/smoke.sh [build-dir] [seconds-per-target]
# The build directory is one configured with fuzz/clang-i386.cmake and built
# with --target fuzzers. What a target finds is kept in its work folder.
set -eu
build=${1:-build-fuzz}
seconds=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ktrbas-fuzz-XXXXXX")
status=0
for corpus in "$here"/corpus/*/; do
  target=$(basename "$corpus")
  binary="$build/fuzz/${target}_fuzzer"
  if [ ! -x "$binary" ]; then
    echo "missing: $binary" >&2
    status=1
    continue
  fi
  mkdir -p "$work/$target"
  echo "== $target (${seconds}s)"
  if ! "$binary" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/$target-" \
      "$work/$target" "$corpus" >"$work/$target.log" 2>&1; then
    tail -n 40 "$work/$target.log" >&2
    echo "FAILED: $target; input and log kept in $work" >&2
    status=1
    continue
  fi
  grep -E 'stat::number_of_executed_units' "$work/$target.log" || true
done
[ "$status" -eq 0 ] && rm -rf "$work"
exit "$status"
