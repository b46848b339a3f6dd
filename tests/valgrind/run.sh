#!/usr/bin/env bash
# The test suite under valgrind, bounded for CI:
#   tests/valgrind/run.sh memcheck BUILD_DIR   every test executable under memcheck
#   tests/valgrind/run.sh threads BUILD_DIR    the multi-threaded tests (threaded_tests.txt)
#                                              under helgrind and under DRD
#   tests/valgrind/run.sh all BUILD_DIR        both
# BUILD_DIR is a plain (not sanitized) build with its tests built. Each process
# writes its own log to BUILD_DIR/valgrind/<tool>/; a run fails when a test
# fails or any process of it (forked children and re-run tests included)
# reports an error. KTRBAS_VALGRIND_JOBS sets how many run at once (default:
# the processors, at most 4); KTRBAS_VALGRIND_OPTIONS adds options to every
# run (for example --gen-suppressions=all or --track-origins=yes).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mode=${1:-}
build=${2:-}
if [[ ! "$mode" =~ ^(memcheck|threads|all)$ || -z "$build" ]]; then
  echo "usage: tests/valgrind/run.sh memcheck|threads|all BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$build" && pwd)
tests_dir=$build/tests
[ -x "$tests_dir/test_common" ] || { echo "no test executables in $tests_dir" >&2; exit 2; }

cpus=$(nproc 2>/dev/null || echo 2)
jobs=${KTRBAS_VALGRIND_JOBS:-$((cpus < 4 ? cpus : 4))}

# The bounded run: fewer random cases and kills than a plain run, and timing
# bounds stretched for code that runs some 20-50 times slower.
export KTRBAS_FORMAT_DIFF_CASES=${KTRBAS_FORMAT_DIFF_CASES:-20000}
export KTRBAS_INI_CRASH_KILLS=${KTRBAS_INI_CRASH_KILLS:-60}
export KTRBAS_TEST_TIME_SCALE=${KTRBAS_TEST_TIME_SCALE:-20}

# Children the tests start: the test executables re-run themselves (traced);
# the system's programs (sh, ipcs, xmllint, ...) run as they are; so does the
# set-group-ID copy of a test executable, which valgrind cannot run.
common_options=(--error-exitcode=1 --fair-sched=yes --trace-children=yes
  "--trace-children-skip=/usr/*,/bin/*,/sbin/*,*/setgid-copy")
read -r -a extra_options <<<"${KTRBAS_VALGRIND_OPTIONS:-}"
common_options+=("${extra_options[@]}")
memcheck_options=(--tool=memcheck --leak-check=full --errors-for-leak-kinds=definite,indirect
  --suppressions="$here/memcheck.supp")
helgrind_options=(--tool=helgrind --suppressions="$here/helgrind.supp")
drd_options=(--tool=drd --suppressions="$here/drd.supp")

# The slowest executables first, so that the parallel runs end together.
order=(test_device test_text test_support test_firmware test_config test_common test_eventlog test_sim test_platform)
executables=()
for name in "${order[@]}"; do [ -x "$tests_dir/$name" ] && executables+=("$name"); done
for path in "$tests_dir"/test_*; do
  name=$(basename "$path")
  [[ -x "$path" && " ${executables[*]} " != *" $name "* ]] && executables+=("$name")
done

failures=0
declare -a job_names=()

# run_one TOOL NAME [FILTER]: one executable under one tool, in the background.
run_one() {
  local tool=$1 name=$2 filter=${3:-} logs=$build/valgrind/$1
  local -n options=${tool}_options
  local args=()
  [ -n "$filter" ] && args=("--gtest_filter=$filter")
  (
    start=$SECONDS
    set +e
    valgrind "${options[@]}" "${common_options[@]}" --log-file="$logs/$name.%p.log" \
      "$tests_dir/$name" "${args[@]}" >"$logs/$name.out" 2>&1
    rc=$?
    echo "$rc $((SECONDS - start))" >"$logs/$name.rc"
  ) &
}

wait_for_slot() {
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
}

# report TOOL: the result of each executable, and the errors of every process
# that reported some.
report() {
  local tool=$1 logs=$build/valgrind/$1 name rc took
  for result in "$logs"/*.rc; do
    name=$(basename "$result" .rc)
    read -r rc took <"$result"
    if [ "$rc" -eq 0 ]; then
      echo "$tool $name: passed in ${took}s"
    else
      echo "$tool $name: FAILED (exit $rc) in ${took}s; output: $logs/$name.out"
      grep -E '^\[  FAILED  \]' "$logs/$name.out" | sort -u | sed 's/^/    /' || true
      failures=$((failures + 1))
    fi
  done
  local with_errors
  with_errors=$(grep -l -E 'ERROR SUMMARY: [1-9]' "$logs"/*.log 2>/dev/null || true)
  for log in $with_errors; do
    echo "$tool: errors in $log:"
    sed -n '/^==[0-9]*== [A-Z]/,$p' "$log" | grep -v -E '^==[0-9]+== +(by|at) 0x[0-9A-F]+: (testing::|void testing::)' |
      head -60 || true
    failures=$((failures + 1))
  done
}

run_tool() {
  local tool=$1 logs=$build/valgrind/$1
  rm -rf "$logs"
  mkdir -p "$logs"
  if [ "$tool" = memcheck ]; then
    for name in "${executables[@]}"; do
      wait_for_slot
      run_one memcheck "$name"
    done
  else
    while read -r name filter only; do
      [[ -z "$name" || "$name" == \#* ]] && continue
      [[ -n "$only" && "$only" != "$tool" ]] && continue
      [ -x "$tests_dir/$name" ] || { echo "$tool: no $name in $tests_dir" >&2; failures=$((failures + 1)); continue; }
      wait_for_slot
      run_one "$tool" "$name" "$filter"
    done <"$here/threaded_tests.txt"
  fi
}

command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }
started=$SECONDS
tools=()
case "$mode" in
  memcheck) tools=(memcheck) ;;
  threads) tools=(helgrind drd) ;;
  all) tools=(helgrind memcheck drd) ;;  # the slowest single run (helgrind, firmware) first
esac
for tool in "${tools[@]}"; do run_tool "$tool"; done
wait
for tool in "${tools[@]}"; do report "$tool"; done
echo "valgrind ($mode): $((SECONDS - started))s, $jobs at once"
if [ "$failures" -ne 0 ]; then
  echo "valgrind ($mode): $failures failure(s)" >&2
  exit 1
fi
