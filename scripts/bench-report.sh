#!/usr/bin/env bash
# Prints one table: for every export family, the latency of one call against
# the simulator on loopback beside a minimal raw-socket client doing the same
# bytes, their ratio, the calls per second the library sustains over a
# minute, and the heap allocations per call on the calling thread.
#
#   scripts/bench-report.sh
#
# BENCH_LATENCY_SECONDS  time per latency measurement (default 2; 3 repetitions, median)
# BENCH_SUSTAIN_SECONDS  time of the sustained run per family (default 60)
# Preset bench (Release), build folder build/bench.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
build=$tolvex_root/build/bench
latency=${BENCH_LATENCY_SECONDS:-2}
sustain=${BENCH_SUSTAIN_SECONDS:-60}

need_build_packages
build_preset bench exchange_benchmark >/dev/null
bench=$build/benchmarks/exchange_benchmark

"$bench" --benchmark_min_time="$latency" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$build/latency.json" --benchmark_out_format=json >/dev/null
"$bench" --benchmark_filter='BM_Library' --benchmark_min_time="$sustain" \
  --benchmark_format=json --benchmark_out="$build/sustained.json" --benchmark_out_format=json >/dev/null

python3 - "$build/latency.json" "$build/sustained.json" "$sustain" <<'EOF'
import json
import sys

latency = json.load(open(sys.argv[1]))["benchmarks"]
sustained = json.load(open(sys.argv[2]))["benchmarks"]
seconds = sys.argv[3]

def key(b):
    # "BM_Library/3/real_time_median" -> ("BM_Library", "3")
    parts = b["name"].split("/")
    return parts[0], parts[1]

median = {key(b): b for b in latency if b.get("aggregate_name") == "median"}
label = {}
for b in latency:
    if b.get("label"):
        label[key(b)[1]] = b["label"]
rate = {key(b)[1]: b for b in sustained if b.get("run_type", "iteration") == "iteration"}

families = sorted({k[1] for k in median}, key=int)
rows = [("Family", "Library (µs)", "Raw client (µs)", "Ratio",
         "Calls/s over %s s" % seconds, "Heap allocations per call")]
for f in families:
    lib, raw = median.get(("BM_Library", f)), median.get(("BM_Raw", f))
    if lib is None or raw is None:
        continue
    s = rate.get(f)
    rows.append((label.get(f, f),
                 "%.1f" % lib["real_time"],
                 "%.1f" % raw["real_time"],
                 "%.2f" % (lib["real_time"] / raw["real_time"]),
                 "%.0f" % s["items_per_second"] if s else "-",
                 "%g" % (s["allocs_per_call"] if s else lib["allocs_per_call"])))
widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
for n, r in enumerate(rows):
    print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
    if n == 0:
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
EOF
