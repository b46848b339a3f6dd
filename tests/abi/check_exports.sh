#!/usr/bin/env bash
# Usage: check_exports.sh LIBRARY EXPECTED_LIST
# Fails unless the library defines exactly the expected dynamic symbols, each
# bound to the version node the list gives it (lines of name@@node).
set -euo pipefail
lib=$1 expected=$2
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
# Defined dynamic symbols, as name@@version; the version nodes themselves show
# as absolute symbols.
nm -D --defined-only "$lib" | awk '$2 != "A" {print $3}' | LC_ALL=C sort -u > "$actual"
if grep -v '@@' "$actual" > /dev/null; then
  echo "symbols without a version node:"; grep -v '@@' "$actual"; exit 1
fi
if ! diff <(LC_ALL=C sort -u "$expected" | sed '/^$/d') "$actual"; then
  echo "exported symbols or their version nodes differ from the lists in abi/ (< expected only, > exported only)"
  exit 1
fi
echo "exports match: $(wc -l < "$actual") symbols under $(sed 's/.*@@//' "$actual" | sort -u | tr '\n' ' ')"
