#!/usr/bin/env python3
"""Instructions and mispredicted branches per operation for every tree case,
counted by callgrind over the measured loop only (bench/count/tree_count.cpp).

    python3 bench/tree_count.py build-bench/bench/ktrbas_tree_count

The branch counts come from callgrind's simulated predictor, not the
processor's; they show where one side guesses wrong more often, not how
many cycles that costs.
"""
import os
import subprocess
import sys
import tempfile

CASES = [(op, impl, n)
         for n in (1000, 1000000)
         for op in ("insert", "find", "delete")
         for impl in ("ktrbas", "stdmap", "tsearch", "stdmap_fnptr") + (("inlined",) if op == "find" else ())]


def count(binary, op, impl, n):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no", "--branch-sim=yes",
                        "--callgrind-out-file=" + out, binary, op, impl, str(n)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        events, totals = None, None
        with open(out) as f:
            for line in f:
                if line.startswith("events:"):
                    events = line.split()[1:]
                elif line.startswith("summary:") or line.startswith("totals:"):
                    totals = [int(v) for v in line.split()[1:]]
        got = dict(zip(events, totals))
        return got["Ir"] / n, (got.get("Bcm", 0) + got.get("Bim", 0)) / n


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    print("| case | keys | implementation | instructions/op | mispredicted branches/op |")
    print("|---|---|---|---|---|")
    for op, impl, n in CASES:
        ir, miss = count(sys.argv[1], op, impl, n)
        print(f"| {op} | {'1e3' if n == 1000 else '1e6'} | {impl} | {ir:.1f} | {miss:.2f} |")


if __name__ == "__main__":
    main()
