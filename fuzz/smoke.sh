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
[ -d "$build" ] || { echo "no build directory: $build" >&2; exit 1; }
build=$(cd "$build" && pwd)
seconds=${2:-}
runs=${KTRBAS_FUZZ_RUNS:-20000}
seed=${KTRBAS_FUZZ_SEED:-20270104}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ktrbas-fuzz-XXXXXX")
work=$(cd "$work" && pwd)
status=0
# Without address-space randomisation the coverage of a run, and so the path
# its mutations take, does not move with where the binary was loaded.
fixed=
if setarch -R true 2>/dev/null; then fixed="setarch -R"; else echo "note: setarch -R refused; addresses vary" >&2; fi
# System V semaphores and shared memory have names the whole machine shares,
# and the targets' keys are the same every run: a namespace of their own
# keeps other processes' objects from being found.
isolated=
if unshare --ipc true 2>/dev/null; then
  isolated="unshare --ipc"
else
  echo "note: unshare --ipc refused; other processes' IPC objects may be met" >&2
fi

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
  start=$(date +%s)
  if [ -n "$seconds" ]; then
    mkdir -p "$work/$target"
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
  # The seeded run repeats exactly: the same executions, coverage and
  # corpus on every run, from any work folder and checkout.
  # - The seeds are named in sorted order rather than read from the folder,
  #   whose listing order differs between file systems and would change which
  #   of two inputs of one size the run keeps; what it adds goes to an empty
  #   folder.
  # - Without address-space randomisation addresses still move with the
  #   bytes the process starts with, and compared addresses steer the
  #   mutations: the command line, the program's name and the environment
  #   are the same bytes every run. The run starts in a folder of its own,
  #   names everything relative to it (the seeds copied into it), and gets
  #   only the variables below (and the sanitizers' options when set).
  # - The paths, clock, process number and host the target's files and log
  #   entries take are fixed (fuzz/repeatable_run.cpp): its scratch folders
  #   are made, with names from a counter, in scratch/ of that folder, which
  #   it reaches as /proc/self/cwd/scratch; the time zone is fixed for the
  #   date texts.
  # - The output folder is not read back (-reload=0): libFuzzer rereads it
  #   every second and runs the files there its corpus does not hold, so that
  #   the speed of the machine would add executions and move the path.
  # A failing input is kept in that folder, $work/$target.run.
  run="$work/$target.run"
  mkdir -p "$run/seeds" "$run/scratch" "$run/found"
  ln -s "$binary" "$run/fuzzer"
  find "$corpus" -type f | sort >"$work/$target.seeds"
  while read -r file; do cp "$file" "$run/seeds/"; done <"$work/$target.seeds"
  sed 's|.*/|seeds/|' "$work/$target.seeds" | paste -sd, - >"$run/seeds.list"
  # shellcheck disable=SC2086  # $isolated and $fixed are commands of several words, or nothing
  (cd "$run" && env -i PATH=/usr/bin:/bin TZ=UTC0 TMPDIR=/proc/self/cwd/scratch KTRBAS_FUZZ_REPEATABLE=1 \
      ${ASAN_OPTIONS+"ASAN_OPTIONS=$ASAN_OPTIONS"} ${UBSAN_OPTIONS+"UBSAN_OPTIONS=$UBSAN_OPTIONS"} \
      $isolated $fixed ./fuzzer -seed="$seed" -runs="$runs" -reload=0 -print_final_stats=1 -artifact_prefix=./ \
      -seed_inputs=@seeds.list found) >"$work/$target.log" 2>&1 ||
    { fail "$target" "seeded run"; continue; }
  grep -E 'DONE |stat::number_of_executed_units|stat::new_units_added' "$work/$target.log" || true
  echo "   $(( $(date +%s) - start ))s"
done
[ "$status" -eq 0 ] && rm -rf "$work"
exit "$status"
