#!/bin/sh
# Runs the end-to-end program against the shipped library in private mount
# and IPC namespaces: a memory image bind-mounted at /dev/mem, a plain file at
# /dev/port, the registration files at /etc/zureg.ini and the paths it names,
# and CAP_SYS_RAWIO dropped so that ports go through /dev/port. A second run
# has no registration file at all. Everything is mounted inside the private
# namespace: the machine's own /dev/mem, /dev/port and /etc/zureg.ini are
# never touched. Two more runs are a UEFI machine under a kernel that offers
# no /dev/mem at all: a tmpfs over /sys/firmware holds the kernel's DMI
# export (with a 2.x, then a 3.x entry point) and an EFI system table naming
# only the 64-bit entry point, and dmidecode decodes the same files.
#
#   run_e2e.sh PROGRAM IMAGE_MAKER LIBRARY
#
# Exit status: 0 passed, 1 failed, 77 skipped (not root, no namespaces).
set -u

skip() {
  echo "SKIP: $*"
  exit 77
}

if [ "${1:-}" = "--inside" ]; then
  shift
  MODE=$1 PROGRAM=$2 LIBRARY=$3 WORK=$4
  LAYERS=$WORK/layers

  # shellcheck source=namespace_files.sh
  . "$(dirname "$0")/namespace_files.sh"

  # The memory image and the port file, so that no access can reach the
  # machine's own memory or ports; the exported machine has neither.
  case $MODE in
    export-*)
      files=""
      for node in /dev/mem /dev/port; do
        if [ -e "$node" ]; then
          overlay_dir /dev && rm -f "$node" || skip "cannot hide $node inside the namespace"
        fi
      done
      mount -t tmpfs e2e-firmware /sys/firmware || skip "cannot mount a tmpfs over /sys/firmware"
      mkdir -p /sys/firmware/dmi/tables /sys/firmware/efi || exit 1
      cp "$WORK/export/${MODE#export-}/smbios_entry_point" "$WORK/export/${MODE#export-}/DMI" /sys/firmware/dmi/tables/ &&
        cp "$WORK/export/systab" /sys/firmware/efi/systab || exit 1
      ;;
    *) files="mem.img:/dev/mem port-$MODE.img:/dev/port" ;;
  esac
  [ "$MODE" = unregistered ] || files="$files zureg.ini:/etc/zureg.ini"
  for pair in $files; do
    place_file "$WORK/${pair%%:*}" "${pair#*:}" ||
      skip "cannot put a file at ${pair#*:} inside the namespace (bind or overlay mount refused)"
  done
  # The machine's own firmware pointers (an EFI system table naming where its
  # SMBIOS lies, firmware device files) would send the table discovery past
  # the image; they are hidden behind an empty directory. The exported
  # machine keeps the system table it was given.
  case $MODE in
    export-*) keep_efi=1 ;;
    *) keep_efi=0 ;;
  esac
  KEEP_EFI=$keep_efi hide_firmware_pointers "$WORK/empty" || skip "cannot cover the machine's firmware pointers"
  if [ "${MODE%%-*}" = export ]; then
    set -- exported "$LIBRARY" "$DMIDECODE"
  elif [ "$MODE" = registered ]; then
    set -- registered "$LIBRARY" "$WORK/service" "$WORK/install" /dev/port
  else
    # No registration: /etc/zureg.ini unusable (empty) when the machine has
    # one, and the built-in fallback places hidden behind empty directories.
    if [ -e /etc/zureg.ini ]; then
      : >"$WORK/empty.ini" && mount --bind "$WORK/empty.ini" /etc/zureg.ini || skip "cannot cover /etc/zureg.ini"
    fi
    for d in /etc/cim/quon/kivcli /usr/lib/ext/quon; do
      if [ -d "$d" ]; then mount --bind "$WORK/empty" "$d" || skip "cannot cover $d"; fi
    done
    set -- unregistered "$LIBRARY" /dev/port
  fi

  if command -v setpriv >/dev/null 2>&1; then
    setpriv --inh-caps=-sys_rawio --bounding-set=-sys_rawio "$PROGRAM" "$@"
  else
    capsh --drop=cap_sys_rawio -- -c '"$0" "$@"' "$PROGRAM" "$@"
  fi
  status=$?
  echo "--- System V objects in the test's IPC namespace after the run:"
  ipcs
  exit $status
fi

[ $# -eq 3 ] || {
  echo "usage: $0 PROGRAM IMAGE_MAKER LIBRARY" >&2
  exit 2
}
PROGRAM=$(realpath "$1") IMAGER=$(realpath "$2") LIBRARY=$(realpath "$3")
SELF=$(realpath "$0")

[ "$(id -u)" = 0 ] || skip "needs root for the private mount namespace"
command -v unshare >/dev/null 2>&1 || skip "unshare (util-linux) is not installed"
command -v setpriv >/dev/null 2>&1 || command -v capsh >/dev/null 2>&1 ||
  skip "neither setpriv (util-linux) nor capsh (libcap2-bin) is installed"
unshare --mount --ipc --propagation private true 2>/dev/null || skip "unshare of mount and IPC namespaces not allowed"
# The library would take the kernel-driver or SMI paths of a real suite
# installation; this test is not to run next to one.
for p in /dev/RyvBASDev /dev/RyvUMBASDev /sys/devices/platform/revuvo; do
  [ -e "$p" ] && skip "$p exists: a real base driver is installed"
done
ldconfig -p 2>/dev/null | grep -q 'libktdiom\.so' && skip "libktdiom.so is installed"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ktrbas-e2e.XXXXXX") || exit 1
trap 'rm -rf "$WORK"' EXIT INT TERM

mkdir -p "$WORK/export" || exit 1
"$IMAGER" "$WORK/mem.img" --export "$WORK/export" || exit 1
for mode in registered unregistered; do
  dd if=/dev/zero of="$WORK/port-$mode.img" bs=1024 count=64 2>/dev/null || exit 1
done
# shellcheck source=tests/e2e/namespace_files.sh
. "$(dirname "$SELF")/namespace_files.sh"
write_registration "$WORK" && mkdir -p "$WORK/service" || exit 1

# What the machine's own system paths are before and after: nothing done in
# the namespaces may show outside.
system_paths() {
  for p in /dev/mem /dev/port /etc/zureg.ini /etc/cim /usr/lib/ext; do
    if [ -e "$p" ]; then stat -c "%n %F %i %s %Y" "$p"; else echo "$p absent"; fi
  done
}
before=$(system_paths)

failed=0
DMIDECODE=$(command -v dmidecode || echo /usr/sbin/dmidecode)
modes="registered unregistered"
if [ -x "$DMIDECODE" ]; then
  modes="$modes export-sm2 export-sm3"
else
  echo "dmidecode is not installed: the DMI export runs are left out"
fi
export DMIDECODE
for mode in $modes; do
  echo "=== $mode"
  unshare --mount --ipc --propagation private "$SELF" --inside "$mode" "$PROGRAM" "$LIBRARY" "$WORK"
  status=$?
  [ $status = 77 ] && exit 77
  [ $status = 0 ] || failed=1
done
after=$(system_paths)
if [ "$before" != "$after" ]; then
  echo "FAIL: the machine's own system paths changed:"
  echo "$before"
  echo "---"
  echo "$after"
  failed=1
fi
[ $failed = 0 ] && echo "=== all end-to-end checks passed"
exit $failed
