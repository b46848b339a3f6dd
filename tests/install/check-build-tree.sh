#!/usr/bin/env bash
# Installs a build tree with cmake --install into a temporary prefix and checks
# the result as a C service would use it.
#
#   check-build-tree.sh BUILD_DIR SOURCE_DIR LIBDIR VERSION
set -euo pipefail
build=$1 src=$2 libdir=$3 version=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cmake_cmd=${CMAKE_COMMAND:-cmake}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ktrbas-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"

"$cmake_cmd" --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log" >&2; exit 1; }
"$here/check-layout.sh" "$src" "$prefix" "$prefix" "$libdir" "$version"
"$here/check-example.sh" "$src" "$tmp/work" / "$prefix" "$libdir" "$version"
echo "install check passed"
