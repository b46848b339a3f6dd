#!/usr/bin/env bash
# Builds the Debian packages for i386 with Debian's own tooling (on amd64 a cross
# build with g++-multilib), checks them with lintian (errors fail; warnings are
# shown), unpacks them into a scratch root and checks the installed tree the way
# a C service uses it: pkg-config, find_package and the tools; then, in a
# private mount namespace, that the installed tool works with the packaged
# default registration and nothing written by hand (no /etc/zureg.ini), on
# the end-to-end memory image.
#
#   debian/build-and-check.sh [OUTPUT_DIR]
#
# The packages (.deb, .changes, .buildinfo) and the build log are left in OUTPUT_DIR (a temporary
# directory by default, removed at the end). The test suite is not run inside the
# package build (nocheck): CI runs it on its own, plain and with sanitizers.
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ktrbas-deb.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
out=${1:-$tmp/out}
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=$(( $(nproc 2>/dev/null || echo 2) < 4 ? $(nproc 2>/dev/null || echo 2) : 4 ))
fail() { echo "build-and-check: $*" >&2; exit 1; }

version=$(cd "$src" && dpkg-parsechangelog -S Version)
libdir=lib/i386-linux-gnu

# Build in a copy of the sources, so that nothing lands beside the checkout.
tree="$tmp/ktrbas-$version"
mkdir -p "$tree"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
     [ -e "$f" ] && printf '%s\0' "$f"; done | tar --null -T - -cf -) | tar -xf - -C "$tree"
else
  tar -C "$src" --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$tree"
fi

echo "== dpkg-buildpackage -b -us -uc -ai386 (nocheck)"
(cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
  dpkg-buildpackage -b -us -uc -ai386 -Pnocheck) >"$tmp/build.log" 2>&1 \
  || { tail -60 "$tmp/build.log" >&2; fail "dpkg-buildpackage failed (log: $tmp/build.log)"; }
changes=$(ls "$tmp"/ktrbas_"$version"_i386.changes)
for pkg in libktrbas9 libktrbas-dev ktrbas-tools; do
  [ -f "$tmp/${pkg}_${version}_i386.deb" ] || fail "no ${pkg}_${version}_i386.deb"
done
cp "$tmp"/*.deb "$tmp"/*.changes "$tmp"/*.buildinfo "$tmp/build.log" "$out"/

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$changes" || fail "lintian reports errors"

echo "== package contents"
deb() { echo "$tmp/${1}_${version}_i386.deb"; }
# Each file where it belongs: the runtime library alone in libktrbas9, the
# development link and files in libktrbas-dev, the programs in ktrbas-tools.
contents() { dpkg-deb -c "$(deb "$1")" | awk '{print $6}' | sed 's|^\./|/|; s|/$||'; }
contents libktrbas9 | grep -qx "/usr/$libdir/libktrbas.so.$version" || fail "libktrbas9 lacks the library"
contents libktrbas9 | grep -qx "/usr/$libdir/libktrbas.so.9" || fail "libktrbas9 lacks the SONAME link"
contents libktrbas9 | grep -qx "/usr/lib/ext/quon/zureg.cfg" || fail "libktrbas9 lacks the default registration file"
for d in /etc/ktrbas /var/lib/ktrbas/.ipc /var/log/ktrbas/log; do
  contents libktrbas9 | grep -qx "$d" || fail "libktrbas9 lacks the folder $d"
done
if contents libktrbas9 | grep -q -e '/usr/include' -e "libktrbas.so$" -e '/usr/bin'; then fail "libktrbas9 holds development files or programs"; fi
contents libktrbas-dev | grep -qx "/usr/$libdir/libktrbas.so" || fail "libktrbas-dev lacks libktrbas.so"
contents libktrbas-dev | grep -qx "/usr/include/ktrbas/ktrbas.h" || fail "libktrbas-dev lacks the headers"
contents libktrbas-dev | grep -qx "/usr/$libdir/pkgconfig/ktrbas.pc" || fail "libktrbas-dev lacks ktrbas.pc"
contents libktrbas-dev | grep -qx "/usr/$libdir/cmake/ktrbas/ktrbasConfig.cmake" || fail "libktrbas-dev lacks the CMake package"
contents ktrbas-tools | grep -qx "/usr/bin/ktrbasctl" || fail "ktrbas-tools lacks ktrbasctl"
contents ktrbas-tools | grep -qx "/usr/share/man/man1/ktrbasctl.1.gz" || fail "ktrbas-tools lacks the ktrbasctl man page"
[ "$(dpkg-deb -f "$(deb libktrbas-dev)" Depends | grep -o "libktrbas9 (= $version)")" = "libktrbas9 (= $version)" ] \
  || fail "libktrbas-dev does not depend on libktrbas9 (= $version)"
[ "$(dpkg-deb -f "$(deb ktrbas-tools)" Depends | grep -o "libktrbas9 (= $version)")" = "libktrbas9 (= $version)" ] \
  || fail "ktrbas-tools does not depend on libktrbas9 (= $version)"
dpkg-deb -f "$(deb libktrbas9)" Depends | grep -q 'libc6' || fail "libktrbas9 has no shared-library dependencies"
# The tool names PCI functions through libpci; the library never links it.
dpkg-deb -f "$(deb ktrbas-tools)" Depends | grep -q 'libpci3' || fail "ktrbas-tools does not depend on libpci3"
dpkg-deb -f "$(deb ktrbas-tools)" Recommends | grep -q 'pci.ids' || fail "ktrbas-tools does not recommend pci.ids"
if dpkg-deb -f "$(deb libktrbas9)" Depends | grep -q 'libpci'; then fail "libktrbas9 depends on libpci"; fi

echo "== installed tree (scratch root)"
root="$tmp/root"
for pkg in libktrbas9 libktrbas-dev ktrbas-tools; do dpkg-deb -x "$(deb "$pkg")" "$root"; done
"$src/tests/install/check-layout.sh" "$src" "$root/usr" /usr "$libdir" "$version"
"$src/tests/install/check-example.sh" "$src" "$tmp/work" "$root" /usr "$libdir" "$version"
echo "== out of the box (private mount namespace, no /etc/zureg.ini)"
# The end-to-end memory image comes from the simulated firmware builder of the
# test tree; KTRBAS_IMAGE_MAKER names one already built.
imager=${KTRBAS_IMAGE_MAKER:-}
if [ -z "$imager" ]; then
  cmake -S "$src" -B "$tmp/image-build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/i386-toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release >"$tmp/image-build.log" 2>&1 &&
    cmake --build "$tmp/image-build" -j"$jobs" --target e2e_make_memory_image >>"$tmp/image-build.log" 2>&1 ||
    { tail -40 "$tmp/image-build.log" >&2; fail "the memory image maker did not build"; }
  imager="$tmp/image-build/tests/e2e/e2e_make_memory_image"
fi
status=0
"$src/tests/install/check-out-of-the-box.sh" "$root" "$libdir" "$imager" || status=$?
case $status in
  0) ;;
  77) echo "(skipped: needs root and a private mount namespace)" ;;
  *) fail "the installed packages do not work out of the box" ;;
esac
echo "Debian packages built and checked: $(cd "$out" && ls ./*.deb | tr '\n' ' ')"
