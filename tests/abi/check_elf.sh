#!/usr/bin/env bash
# Usage: check_elf.sh LIBRARY SONAME — the library is a 32-bit x86 ELF shared object with that SONAME,
# and calls none of the C library functions the linker warns about in every program built with it.
set -euo pipefail
lib=$1 soname=$2
readelf -h "$lib" | grep -q 'Class:[[:space:]]*ELF32' || { echo "not ELF32"; exit 1; }
readelf -h "$lib" | grep -q 'Machine:[[:space:]]*Intel 80386' || { echo "not i386"; exit 1; }
readelf -h "$lib" | grep -q 'Type:[[:space:]]*DYN' || { echo "not a shared object"; exit 1; }
readelf -d "$lib" | grep -q "Library soname: \[${soname}\]" || { echo "SONAME is not ${soname}"; exit 1; }
warned=$(readelf --dyn-syms -W "$lib" | awk '$7 == "UND" {print $8}' | sed 's/@.*//' |
  grep -xE 'tmpnam|tempnam|mktemp|gets' || true)
[ -z "$warned" ] || { echo "calls functions the linker warns about: $warned"; exit 1; }
echo "ELF32 i386 shared object, SONAME ${soname}"
