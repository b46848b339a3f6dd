#!/usr/bin/env python3
"""Ratios of the library's times over its peers' from a Google Benchmark
JSON report: names are <family>/<implementation>/<case>, the library's
implementation is "ktrbas". With repetitions the medians are used. CPU time
is compared, which a loaded machine disturbs least, except for benchmarks
that measure wall-clock time (processes that wait for each other), whose
names end in "real_time"."""
import json
import sys


def main(path):
    with open(path) as f:
        report = json.load(f)
    times = {}
    for b in report["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        parts = b.get("run_name", b["name"]).split("/")
        field = "real_time" if parts[-1] == "real_time" else "cpu_time"
        parts = [p for p in parts if p != "real_time"]
        if len(parts) < 3:
            continue
        key = (parts[0], parts[1], "/".join(parts[2:]))
        # Medians replace single runs of the same name.
        if b.get("run_type") == "aggregate" or key not in times:
            times[key] = (b[field], b.get("time_unit", "ns"))
    print("| benchmark | case | peer | ktrbas | peer's | ratio |")
    print("|---|---|---|---|---|---|")
    for (family, impl, case), (ours, unit) in sorted(times.items()):
        if impl != "ktrbas":
            continue
        for (f2, peer, c2), (theirs, unit2) in sorted(times.items()):
            if f2 == family and c2 == case and peer != "ktrbas":
                print(f"| {family} | {case} | {peer} | {ours:.4g} {unit} | {theirs:.4g} {unit2} | {ours / theirs:.2f} |")


if __name__ == "__main__":
    main(*sys.argv[1:])
