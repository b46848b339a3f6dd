#!/usr/bin/env python3
"""Ratios of the library's times over its peers' from Google Benchmark JSON
reports: names are <family>/<implementation>/<case>, the library's
implementation is "ktrbas". With repetitions the medians are used. CPU time
is compared, which a loaded machine disturbs least, except for benchmarks
that measure wall-clock time (processes that wait for each other), whose
names end in "real_time".

One report: the two times and their ratio. Several reports (separate runs
of the same build): the ratio of each run and the median of those."""
import json
import statistics
import sys


def load(path):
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
    return times


def pairs(times):
    """(family, case, peer) -> (ours, theirs, unit)."""
    out = {}
    for (family, impl, case), (ours, unit) in times.items():
        if impl != "ktrbas":
            continue
        for (f2, peer, c2), (theirs, _) in times.items():
            if f2 == family and c2 == case and peer != "ktrbas":
                out[(family, case, peer)] = (ours, theirs, unit)
    return out


def main(paths):
    runs = [pairs(load(p)) for p in paths]
    if len(runs) == 1:
        print("| benchmark | case | peer | ktrbas | peer's | ratio |")
        print("|---|---|---|---|---|---|")
        for (family, case, peer), (ours, theirs, unit) in sorted(runs[0].items()):
            print(f"| {family} | {case} | {peer} | {ours:.4g} {unit} | {theirs:.4g} {unit} | {ours / theirs:.2f} |")
        return
    heads = " | ".join(f"run {i + 1}" for i in range(len(runs)))
    print(f"| benchmark | case | peer | {heads} | median |")
    print("|---|---|---|" + "---|" * len(runs) + "---|")
    for key in sorted(set().union(*runs)):
        ratios = [r[key][0] / r[key][1] for r in runs if key in r]
        cells = " | ".join(f"{r[key][0] / r[key][1]:.2f}" if key in r else "-" for r in runs)
        print(f"| {key[0]} | {key[1]} | {key[2]} | {cells} | {statistics.median(ratios):.2f} |")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: ratios.py REPORT.json [REPORT.json ...]")
    main(sys.argv[1:])
