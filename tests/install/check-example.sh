#!/usr/bin/env bash
# Builds the example service against an installed libktrbas, once with
# pkg-config and once with a CMake project that calls find_package(ktrbas), runs
# both and compares what they print with what the library must answer.
#
#   check-example.sh SOURCE_DIR WORK_DIR ROOT PREFIX LIBDIR VERSION
#
# ROOT is "/" for a tree installed in place, or the scratch root the files were
# unpacked into (prefix /usr inside it). PREFIX and LIBDIR are the paths the
# installed files name (LIBDIR relative to PREFIX). KTRBAS_EXAMPLE_FLAGS adds
# compiler and linker flags (the sanitizers, when the library was built with them).
set -euo pipefail
src=$1 work=$2 root=$3 prefix=$4 libdir=$5 version=$6
cc=${CC:-gcc}
cmake_cmd=${CMAKE_COMMAND:-cmake}
read -r -a extra <<<"${KTRBAS_EXAMPLE_FLAGS:-}"
staged=${root%/}$prefix
fail() { echo "check-example: $*" >&2; exit 1; }

mkdir -p "$work"
IFS=. read -r major minor revision <<<"$version"
expected="$work/expected.txt"
# MD5("abc") is the RFC 1321 test-suite value.
printf '%s\n' "hardware interface $major.$minor.$revision" "support layer $major.$minor.$revision" \
  'MD5("abc") = 900150983cd24fb0d6963f7d28e17f72' >"$expected"

# pkg-config: the file itself names PREFIX; a scratch root is mapped with the
# sysroot setting, as for any staged tree.
export PKG_CONFIG_PATH="$staged/$libdir/pkgconfig" PKG_CONFIG_LIBDIR="$staged/$libdir/pkgconfig"
if [ "$root" != / ]; then export PKG_CONFIG_SYSROOT_DIR="${root%/}"; fi
pkg-config --exists --print-errors "ktrbas = $version" || fail "pkg-config does not find ktrbas $version"
read -r -a pc_flags <<<"$(pkg-config --cflags --libs ktrbas)"
# (pkgconf prints paths with the sysroot in front.)
[ "$(pkg-config --variable=libdir ktrbas)" = "${PKG_CONFIG_SYSROOT_DIR:-}$prefix/$libdir" ] \
  || fail "pkg-config libdir is not $prefix/$libdir"
"$cc" -m32 -std=c99 -Wall -Wextra -Werror "${extra[@]}" -o "$work/example-pc" "$src/examples/ktrbas_example.c" "${pc_flags[@]}"
unset PKG_CONFIG_PATH PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR

# find_package: a tiny CMake project, configured for 32-bit x86, given only the
# prefix; CMake finds the package under the i386 multiarch directory by itself.
"$cmake_cmd" -S "$src/examples" -B "$work/cmake" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="-m32 -Wall -Wextra -Werror ${extra[*]}" -DCMAKE_EXE_LINKER_FLAGS="-m32 ${extra[*]}" \
  -DCMAKE_PREFIX_PATH="$staged" >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log" >&2; fail "find_package(ktrbas) failed"; }
"$cmake_cmd" --build "$work/cmake" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log" >&2; fail "the CMake example does not build"; }
grep -q "$staged/$libdir/libktrbas.so" "$work/cmake/CMakeFiles/ktrbas-example.dir/link.txt" \
  || fail "the CMake example is not linked with the installed library"

for program in "$work/example-pc" "$work/cmake/ktrbas-example"; do
  file -L "$program" | grep -q 'ELF 32-bit LSB .* Intel 80386' || fail "$program is not an i386 program"
  # The installed library, and only it, must be the one loaded.
  loaded=$(LD_LIBRARY_PATH="$staged/$libdir" ldd "$program" | awk '/libktrbas/ {print $3}')
  [ "$(readlink -f "$loaded")" = "$(readlink -f "$staged/$libdir/libktrbas.so.$version")" ] \
    || fail "$program loads '$loaded', not the installed library"
  LD_LIBRARY_PATH="$staged/$libdir" "$program" >"$work/out.txt" || fail "$program failed"
  diff -u "$expected" "$work/out.txt" || fail "$program printed something else"
done
echo "check-example: pkg-config and find_package builds print the expected version and digest"
