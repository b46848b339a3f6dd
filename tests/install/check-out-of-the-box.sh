#!/bin/sh
# Checks that an installed tree works with nothing written by hand: the
# packaged default registration file and the folders it names are put at
# their system paths inside a private mount namespace, with the end-to-end
# memory image at /dev/mem and no /etc/zureg.ini, and the installed
# ktrbasctl must then attach, read the machine and log an event into the
# packaged log folder. A second run adds a suite's own /etc/zureg.ini, which
# must win over the default. The machine's own paths are never touched.
#
#   check-out-of-the-box.sh ROOT LIBDIR IMAGE_MAKER
#
# ROOT holds the installed files (usr/bin/ktrbasctl, usr/LIBDIR/libktrbas.so.9,
# usr/lib/ext/quon/zureg.cfg and the folders the package owns), as dpkg-deb -x
# leaves them. Exit status: 0 passed, 1 failed, 77 skipped (not root, no
# namespaces).
set -u

# The folders of the default registration, as the package makes them.
PACKAGE_PATHS="usr/lib/ext/quon etc/ktrbas var/lib/ktrbas var/log/ktrbas"

fail() {
  echo "check-out-of-the-box: $*" >&2
  exit 1
}

if [ "${1:-}" = "--inside" ]; then
  MODE=$2 ROOT=$3 LIBDIR=$4 WORK=$5 LAYERS=$5/layers
  # shellcheck source=../e2e/namespace_files.sh
  . "$(dirname "$0")/../e2e/namespace_files.sh"

  place_file "$WORK/mem.img" /dev/mem || exit 77
  place_file "$WORK/port.img" /dev/port || exit 77
  hide_firmware_pointers "$WORK/empty" || exit 77
  # Nothing of a suite on this machine may take part: no pointer, and no
  # registration file at the preferred fallback place.
  hide_path /etc/zureg.ini || exit 77
  hide_path /etc/cim/quon/kivcli/zureg.cfg || exit 77
  # A fresh copy of the package's folders for each run, owners and modes kept.
  for p in $PACKAGE_PATHS; do
    mkdir -p "$WORK/$MODE-root/$(dirname "$p")" && cp -a "$ROOT/$p" "$WORK/$MODE-root/$p" || exit 1
    place_dir "$WORK/$MODE-root/$p" "/$p" || exit 77
  done
  if [ "$MODE" = suite ]; then
    place_file "$WORK/suite-zureg.ini" /etc/zureg.ini || exit 77
  fi

  # Without CAP_SYS_RAWIO the port instructions are refused, so that ports go
  # through the plain file at /dev/port and never reach the machine's own.
  tool() {
    LD_LIBRARY_PATH="$ROOT/usr/$LIBDIR" setpriv --inh-caps=-sys_rawio --bounding-set=-sys_rawio \
      "$ROOT/usr/bin/ktrbasctl" "$@"
  }
  info=$(tool info) || fail "$MODE: ktrbasctl info exits $?: $info"
  echo "$info"
  echo "$info" | grep -q '^System: *Quon Quon System Tarnholme$' || fail "$MODE: info does not show the machine"
  echo "$info" | grep -q '^Service tag: *7XQ4P2J$' || fail "$MODE: info does not show the service tag"
  tool log append "out of the box" >/dev/null || fail "$MODE: ktrbasctl log append failed"
  if [ "$MODE" = suite ]; then
    logs=$WORK/suite/log
  else
    logs=/var/log/ktrbas/log
  fi
  grep -q '<Description>out of the box</Description>' "$logs/ktsys32.xml" 2>/dev/null ||
    fail "$MODE: the event is not in $logs/ktsys32.xml"
  [ "$MODE" = suite ] && [ -e /var/log/ktrbas/log/ktsys32.xml ] && fail "suite: the default log folder was used"
  exit 0
fi

[ $# -eq 3 ] || {
  echo "usage: $0 ROOT LIBDIR IMAGE_MAKER" >&2
  exit 2
}
ROOT=$(realpath "$1") LIBDIR=$2 IMAGER=$(realpath "$3")
SELF=$(realpath "$0")
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root for the private mount namespace"; exit 77; }
unshare --mount --propagation private true 2>/dev/null || { echo "SKIP: no private mount namespace"; exit 77; }
command -v setpriv >/dev/null 2>&1 || { echo "SKIP: setpriv (util-linux) is not installed"; exit 77; }
for p in /dev/RyvBASDev /dev/RyvUMBASDev /sys/devices/platform/revuvo; do
  [ -e "$p" ] && { echo "SKIP: $p exists: a real base driver is installed"; exit 77; }
done

# What the package ships: a registration file and root-owned folders that no
# group or other account can write (a root process refuses anything else).
[ -f "$ROOT/usr/lib/ext/quon/zureg.cfg" ] || fail "no usr/lib/ext/quon/zureg.cfg in $ROOT"
for p in usr/lib/ext/quon/zureg.cfg $PACKAGE_PATHS var/lib/ktrbas/.ipc var/log/ktrbas/log; do
  [ -e "$ROOT/$p" ] || fail "no $p in $ROOT"
  owner_mode=$(stat -c '%u %a' "$ROOT/$p")
  case "$owner_mode" in
    "0 "[0-7][0145][0145]) ;;
    *) fail "$p has owner and mode $owner_mode: it must be root's and writable by root only" ;;
  esac
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ktrbas-ootb.XXXXXX") || exit 1
trap 'rm -rf "$WORK"' EXIT INT TERM
"$IMAGER" "$WORK/mem.img" || exit 1
dd if=/dev/zero of="$WORK/port.img" bs=1024 count=64 2>/dev/null || exit 1
mkdir -p "$WORK/suite/.ipc" "$WORK/suite/log"
printf 'path=%s\n' "$WORK/suite/zureg.cfg" >"$WORK/suite-zureg.ini"
printf 'rovazaz.vardatapath=%s\nInstrumentation.installpath=%s\n' "$WORK/suite" "$WORK/suite" >"$WORK/suite/zureg.cfg"

status=0
for mode in default suite; do
  echo "=== $mode registration"
  unshare --mount --propagation private "$SELF" --inside "$mode" "$ROOT" "$LIBDIR" "$WORK"
  code=$?
  [ $code = 77 ] && { echo "SKIP: the files could not be put in place inside the namespace"; exit 77; }
  [ $code = 0 ] || status=1
done
[ $status = 0 ] && echo "=== the installed tree works out of the box, and a suite's own registration wins"
exit $status
