#!/bin/sh
# Runs every fuzz target, one after the other, each in a single process.
#   fuzz/smoke.sh [build-dir]            the regression check (what CI runs)
#   fuzz/smoke.sh [build-dir] SECONDS    a search of SECONDS per target
# The regression check replays every file of the target's corpus once, then
# mutates from that corpus with a fixed seed for a fixed number of executions
# (KTRBAS_FUZZ_RUNS, default below): the same tree gives the same verdict on
# every machine, however fast or loaded. The search runs for a time and takes
# a new seed each run: it is how new faults are found, and each one found
# becomes a corpus file together with its fix.
# The build directory is one configured with fuzz/clang-i386.cmake and built
# with --target fuzzers. A failing input and the target's log are kept in the
# work folder named at the end.
set -eu
build=${1:-build-fuzz}
seconds=${2:-}
runs=${KTRBAS_FUZZ_RUNS:-20000}
seed=${KTRBAS_FUZZ_SEED:-20270104}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ktrbas-fuzz-XXXXXX")
status=0
# Without address-space randomisation the coverage of a run, and so the path
# its mutations take, does not move with where the binary was loaded.
fixed=
if setarch -R true 2>/dev/null; then fixed="setarch -R"; else echo "note: setarch -R refused; addresses vary" >&2; fi

fail() {  # target, what
  tail -n 40 "$work/$1.log" >&2
  echo "FAILED: $1 ($2); input and log kept in $work" >&2
  status=1
}

for corpus in "$here"/corpus/*/; do
  target=$(basename "$corpus")
  binary="$build/fuzz/${target}_fuzzer"
  if [ ! -x "$binary" ]; then
    echo "missing: $binary" >&2
    status=1
    continue
  fi
  mkdir -p "$work/$target"
  start=$(date +%s)
  if [ -n "$seconds" ]; then
    echo "== $target: search for ${seconds}s"
    "$binary" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/$target-" \
        "$work/$target" "$corpus" >"$work/$target.log" 2>&1 || { fail "$target" search; continue; }
    grep -E 'stat::number_of_executed_units|stat::new_units_added' "$work/$target.log" || true
    continue
  fi
  # Each file once, by name: a corpus file that fails fails here whatever the
  # mutation run below would have done with it.
  echo "== $target: $(ls "$corpus" | wc -l) corpus files, then $runs runs with seed $seed"
  # shellcheck disable=SC2046  # corpus file names have no blanks
  "$binary" -runs=1 -artifact_prefix="$work/$target-" $(find "$corpus" -type f | sort) \
      >"$work/$target.log" 2>&1 || { fail "$target" "corpus replay"; continue; }
  # The seeds are named in sorted order rather than read from the folder,
  # whose listing order differs between file systems and would change which
  # of two inputs of one size the run keeps; what it adds goes to the empty
  # work folder.
  find "$corpus" -type f | sort | paste -sd, - >"$work/$target.seeds"
  $fixed "$binary" -seed="$seed" -runs="$runs" -print_final_stats=1 -artifact_prefix="$work/$target-" \
      -seed_inputs=@"$work/$target.seeds" "$work/$target" >"$work/$target.log" 2>&1 ||
    { fail "$target" "seeded run"; continue; }
  grep -E 'stat::number_of_executed_units' "$work/$target.log" || true
  echo "   $(( $(date +%s) - start ))s"
done
[ "$status" -eq 0 ] && rm -rf "$work"
exit "$status"
