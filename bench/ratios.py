#!/usr/bin/env python3
"""Program/baseline time ratios (real and CPU time) from Google Benchmark JSON output (--benchmark_out=FILE
--benchmark_out_format=json), the median of the repetitions of each case.

    bench/ratios.py FILE.json [FILE.json ...]

A case is a pair of benchmarks whose names differ only in "program" and "baseline"
(bench_productdb: Import/program/<size>/<product>/<files>)."""
import json
import statistics
import sys
from collections import defaultdict

times = defaultdict(list)
cpu = defaultdict(list)
for path in sys.argv[1:]:
    with open(path) as f:
        for b in json.load(f)["benchmarks"]:
            if b.get("run_type") == "aggregate" or b.get("error_occurred"):
                continue
            times[b["run_name"]].append(b["real_time"])
            cpu[b["run_name"]].append(b["cpu_time"])

print(f"{'case':<32} {'program ms':>11} {'baseline ms':>12} {'ratio':>7} {'CPU ratio':>10}")
for name in sorted(times, key=lambda n: [int(p) if p.isdigit() else p for p in n.split("/")]):
    if "/program" not in name:
        continue
    other = name.replace("/program", "/baseline")
    if other not in times:
        continue
    p, b = statistics.median(times[name]), statistics.median(times[other])
    c = statistics.median(cpu[name]) / statistics.median(cpu[other])
    case = name.replace("/program", "").replace("/iterations:1", "").replace("/real_time", "")
    print(f"{case:<32} {p:>11.1f} {b:>12.1f} {p / b:>7.2f} {c:>10.2f}")
