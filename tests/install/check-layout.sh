#!/usr/bin/env bash
# Checks an installed libktrbas tree: the library with its SONAME links, every
# public header, the pkg-config file, the CMake package and the tools, with no
# run path left pointing into a build tree.
#
#   check-layout.sh SOURCE_DIR STAGED_PREFIX PREFIX LIBDIR VERSION
#
# STAGED_PREFIX is where the files are now (PREFIX itself, or PREFIX inside a
# scratch root); PREFIX is the prefix they were installed for.
set -euo pipefail
src=$1 staged=$2 prefix=$3 libdir=$4 version=$5
major=${version%%.*}
lib="$staged/$libdir"
fail() { echo "check-layout: $*" >&2; exit 1; }

[ -f "$lib/libktrbas.so.$version" ] && [ ! -L "$lib/libktrbas.so.$version" ] || fail "no $libdir/libktrbas.so.$version"
[ "$(readlink "$lib/libktrbas.so.$major")" = "libktrbas.so.$version" ] || fail "libktrbas.so.$major is not a link to libktrbas.so.$version"
[ "$(readlink "$lib/libktrbas.so")" = "libktrbas.so.$major" ] || fail "libktrbas.so is not a link to libktrbas.so.$major"
file -L "$lib/libktrbas.so.$version" | grep -q 'ELF 32-bit LSB shared object, Intel 80386' || fail "the library is not an i386 shared object"
objdump -p "$lib/libktrbas.so.$version" | grep -Eq "^ +SONAME +libktrbas\.so\.$major$" || fail "the library's SONAME is not libktrbas.so.$major"

# Every public header, and nothing else under include/ktrbas.
diff -u <(cd "$src/include" && find ktrbas -type f -name '*.h' | sort) \
        <(cd "$staged/include" && find ktrbas -type f | sort) || fail "the installed headers differ from include/ktrbas"

pc="$lib/pkgconfig/ktrbas.pc"
[ -f "$pc" ] || fail "no $libdir/pkgconfig/ktrbas.pc"
grep -qx "prefix=$prefix" "$pc" || fail "ktrbas.pc does not name the prefix $prefix"
grep -qx "Version: $version" "$pc" || fail "ktrbas.pc does not carry version $version"
for f in ktrbasConfig.cmake ktrbasConfigVersion.cmake ktrbasTargets.cmake; do
  [ -f "$lib/cmake/ktrbas/$f" ] || fail "no $libdir/cmake/ktrbas/$f"
done
# The CMake package must not name the tree it was built in.
if grep -rq -- "$src" "$lib/cmake/ktrbas" "$pc"; then fail "the installed package files name the source tree $src"; fi

[ -x "$staged/bin/ktrbasctl" ] || fail "no bin/ktrbasctl"
for elf in "$lib/libktrbas.so.$version" "$staged/bin/ktrbasctl"; do
  if objdump -p "$elf" | grep -Eq '^ +(RPATH|RUNPATH) '; then fail "$elf keeps a run path"; fi
done
# The installed tool loads the installed library by its SONAME; without the
# suite's hardware it reports the missing device (3), never a crash.
LD_LIBRARY_PATH="$lib" "$staged/bin/ktrbasctl" --help >/dev/null || fail "the installed ktrbasctl fails"
info=0
LD_LIBRARY_PATH="$lib" "$staged/bin/ktrbasctl" info >/dev/null 2>&1 || info=$?
[ "$info" -eq 0 ] || [ "$info" -eq 3 ] || fail "the installed ktrbasctl info exits with $info"
echo "check-layout: library, links, $(cd "$staged/include" && find ktrbas -type f | wc -l) headers, pkg-config and CMake files in place"
