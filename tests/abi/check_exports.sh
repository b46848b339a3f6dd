#!/usr/bin/env bash
# Usage: check_exports.sh LIBRARY EXPECTED_LIST VERSION_NODE
# Fails unless the library defines exactly the expected dynamic symbols, each
# bound to VERSION_NODE.
set -euo pipefail
lib=$1 expected=$2 node=$3
actual=$(mktemp) unversioned=$(mktemp)
trap 'rm -f "$actual" "$unversioned"' EXIT
# Defined dynamic symbols, as name@@version; the version node itself shows as an absolute symbol.
nm -D --defined-only "$lib" | awk '$2 != "A" {print $3}' > "$unversioned"
grep -v "@@${node}\$" "$unversioned" > /dev/null && {
  echo "symbols not under version node ${node}:"; grep -v "@@${node}\$" "$unversioned"; exit 1; } || true
sed "s/@@${node}\$//" "$unversioned" | LC_ALL=C sort -u > "$actual"
if ! diff <(LC_ALL=C sort -u "$expected" | sed '/^$/d') "$actual"; then
  echo "exported symbols differ from the lists in abi/ (< expected only, > exported only)"
  exit 1
fi
echo "exports match: $(wc -l < "$actual") symbols under ${node}"
