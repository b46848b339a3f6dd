#!/bin/sh
# The admin tool as a whole process beside dmidecode, on the same physical
# memory image: a table of STRUCTURES structures (default 400) put at
# /dev/mem in a private mount namespace, read with the memory device as on a
# machine without the firmware's sysfs tables. Root only; the machine's own
# /dev/mem is never touched.
#
#   process_bench.sh BUILD_DIR [STRUCTURES [--installed] [HYPERFINE OPTIONS... | --callgrind]]
#
# With --installed the tool runs as installed: the build is installed into
# a temporary prefix whose library folder a private loader cache (bound over
# /etc/ld.so.cache in the namespace, made by ldconfig from the system's
# folders and that one) lists, so the loader finds the library as on an
# installed system; otherwise the tool runs from the build tree, where its
# search path sends the loader through the build folder first.
#
# Prints hyperfine's table (and writes process.json in the current folder);
# with --callgrind, runs each once under callgrind instead
# (callgrind.out.ktrbasctl and callgrind.out.dmidecode in the current
# folder); with --strace, each once under strace -c (strace.ktrbasctl,
# strace.dmidecode); with --trace, the tool once under strace, every call
# written to trace.ktrbasctl; with --faults, three runs of each under time(1) for
# their minor page faults.
set -u
if [ "${1:-}" = "--inside" ]; then
  WORK=$2 BUILD=$3 TOOL=$4
  shift 4
  LAYERS=$WORK/layers
  # shellcheck source=tests/e2e/namespace_files.sh
  . "$(dirname "$0")/../tests/e2e/namespace_files.sh"
  for pair in mem.img:/dev/mem port.img:/dev/port zureg.ini:/etc/zureg.ini; do
    place_file "$WORK/${pair%%:*}" "${pair#*:}" || exit 1
  done
  if [ -f "$WORK/ld.so.cache" ]; then mount --bind "$WORK/ld.so.cache" /etc/ld.so.cache || exit 1; fi
  mkdir -p "$WORK/empty"
  # The firmware's own pointers would lead both programs past the image.
  for d in /sys/firmware/efi /sys/firmware/dmi /proc/efi; do
    if [ -d "$d" ]; then mount --bind "$WORK/empty" "$d" || exit 1; fi
  done
  # Both list the same structures.
  ours=$(setpriv --inh-caps=-sys_rawio --bounding-set=-sys_rawio "$TOOL" smbios list | grep -c .)
  theirs=$(dmidecode --no-sysfs | grep -c '^Handle ')
  echo "ktrbasctl smbios list: $ours lines; dmidecode: $theirs structures"
  # Without CAP_SYS_RAWIO port accesses go to the port file.
  if [ "${1:-}" = "--strace" ]; then
    strace -f -c -o "$PWD/strace.dmidecode" dmidecode --no-sysfs >/dev/null
    exec setpriv --inh-caps=-sys_rawio --bounding-set=-sys_rawio strace -f -c -o "$PWD/strace.ktrbasctl" \
      "$TOOL" smbios list >/dev/null
  fi
  if [ "${1:-}" = "--trace" ]; then
    exec setpriv --inh-caps=-sys_rawio --bounding-set=-sys_rawio strace -f -o "$PWD/trace.ktrbasctl" \
      "$TOOL" smbios list >/dev/null
  fi
  if [ "${1:-}" = "--faults" ]; then
    for _ in 1 2 3; do
      /usr/bin/time -f "dmidecode: %e s, %R minor faults" dmidecode --no-sysfs >/dev/null
      setpriv --inh-caps=-sys_rawio --bounding-set=-sys_rawio /usr/bin/time -f "ktrbasctl: %e s, %R minor faults" \
        "$TOOL" smbios list >/dev/null
    done
    exit 0
  fi
  if [ "${1:-}" = "--callgrind" ]; then
    valgrind --tool=callgrind --callgrind-out-file="$PWD/callgrind.out.dmidecode" dmidecode --no-sysfs >/dev/null
    exec setpriv --inh-caps=-sys_rawio --bounding-set=-sys_rawio valgrind --tool=callgrind \
      --callgrind-out-file="$PWD/callgrind.out.ktrbasctl" "$TOOL" smbios list >/dev/null
  fi
  exec setpriv --inh-caps=-sys_rawio --bounding-set=-sys_rawio hyperfine -N --export-json process.json "$@" \
    -n ktrbasctl_smbios_list "$TOOL smbios list" \
    -n dmidecode "dmidecode --no-sysfs"
fi

[ $# -ge 1 ] || {
  echo "usage: $0 BUILD_DIR [STRUCTURES [HYPERFINE OPTIONS...]]" >&2
  exit 2
}
[ "$(id -u)" = 0 ] || { echo "needs root for the private mount namespace" >&2; exit 77; }
BUILD=$(realpath "$1")
STRUCTURES=${2:-400}
if [ $# -ge 2 ]; then shift 2; else shift 1; fi
WORK=$(mktemp -d "${TMPDIR:-/tmp}/ktrbas-process.XXXXXX") || exit 1
trap 'rm -rf "$WORK"' EXIT INT TERM
TOOL=$BUILD/ktrbasctl
if [ "${1:-}" = "--installed" ]; then
  shift
  cmake --install "$BUILD" --prefix "$WORK/prefix" >/dev/null || exit 1
  LIBDIR=$(dirname "$(find "$WORK/prefix" -name 'libktrbas.so.*' | head -n 1)")
  ldconfig -X -C "$WORK/ld.so.cache" "$LIBDIR" || exit 1
  TOOL=$WORK/prefix/bin/ktrbasctl
fi
"$BUILD/tests/e2e/e2e_make_memory_image" "$WORK/mem.img" --structures "$STRUCTURES" || exit 1
# The registration files of a suite installation, as the end-to-end test
# lays them out, and a port file so that no port access reaches the machine.
dd if=/dev/zero of="$WORK/port.img" bs=1024 count=64 2>/dev/null || exit 1
# shellcheck source=tests/e2e/namespace_files.sh
. "$(dirname "$(realpath "$0")")/../tests/e2e/namespace_files.sh"
write_registration "$WORK" || exit 1
unshare --mount --propagation private "$(realpath "$0")" --inside "$WORK" "$BUILD" "$TOOL" "$@"
