#!/usr/bin/env bash
# What `./run demo` shows: ktrbasctl on the simulated rack server, from the
# machine's identity to a BIOS image staged and verified.
#
#   tools/ktrbasctl-demo.sh BUILD_DIR
#
# ktrbasctl-sim is ktrbasctl built against the simulated server; its state
# (CMOS, the update driver's image, logs) lives in a scratch folder removed
# at the end.
set -euo pipefail
sim="$(cd "${1:?usage: ktrbasctl-demo.sh BUILD_DIR}" && pwd)/ktrbasctl-sim"
demo=$(mktemp -d "${TMPDIR:-/tmp}/ktrbas-demo.XXXXXX")
trap 'rm -rf "$demo"' EXIT
cd "$demo"

ctl() {
  printf '\n$ ktrbasctl %s\n' "$*"
  "$sim" --sim-root "$demo/server" "$@"
}

ctl info
ctl smbios list
# The same server under a kernel in lockdown (Secure Boot): no /dev/mem,
# /dev/port or iopl, only the kernel's DMI export of the SMBIOS table.
printf '\n$ ktrbasctl --sim-firmware lockdown info\n'
"$sim" --sim-root "$demo/lockdown" --sim-firmware lockdown info
# The next BIOS release, as the maker ships it.
"$sim" sim image bios-2.10.0.hdr 2.10.0 >/dev/null
ctl bios stage bios-2.10.0.hdr
ctl bios verify bios-2.10.0.hdr
ctl bios supported
