#!/bin/sh
# The build tree installed as the Debian package lays it out (cmake --install
# for /usr, plus the package's default registration file and folders from
# debian/), then checked out of the box: see check-out-of-the-box.sh.
#
#   check-default-registration.sh BUILD_DIR SOURCE_DIR LIBDIR IMAGE_MAKER
set -eu
build=$1 src=$2 libdir=$3 imager=$4
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ktrbas-default-reg.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
root=$tmp/root
chmod 0755 "$tmp"
DESTDIR=$root "${CMAKE_COMMAND:-cmake}" --install "$build" --prefix /usr >"$tmp/install.log" ||
  { cat "$tmp/install.log" >&2; exit 1; }
# What debian/libktrbas9.dirs and .install add to the library's files.
while read -r dir; do
  [ -n "$dir" ] && install -d -m 0755 "$root/$dir"
done <"$src/debian/libktrbas9.dirs"
install -d -m 0755 "$root/usr/lib/ext/quon"
install -m 0644 "$src/debian/zureg.cfg" "$root/usr/lib/ext/quon/zureg.cfg"
status=0
"$here/check-out-of-the-box.sh" "$root" "$libdir" "$imager" || status=$?
exit $status
