"""Drives the exchange benchmark and prints its tables.

Every export family is called by five clients, in interleaved rounds (each
round runs one batch of every family and client, the clients' order turning
from round to round): the library, the library with its call trace on, a raw
blocking socket client, a raw client that follows the library's read rule
(exchange_benchmark), and pyvisa with
pyvisa-py, a new session per call and one kept open (pyvisa_client). A batch
lasts BATCH seconds (at least one call); its figure is the median call time;
a table cell is the median of the rounds' figures and their spread (lowest to
highest). Then the library's sustained calls per second on loopback, and,
as root, between two network namespaces joined by a veth pair, where
TIME_WAIT limits the rate. System calls per call come from count-syscalls.sh.

    exchange_bench.py --bin BUILD/benchmarks [--rounds 7] [--batch 0.25]
        [--sustain 10] [--veth 75] [--syscalls FILE] [--json FILE] [--trace-file FILE]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pyvisa_client  # noqa: E402

FAMILIES = [
    ("send", "text send (En_SendStr)"),
    ("query33", "text query, 33-byte reply (En_SendRecvStr)"),
    ("query94", "text query, 94-byte reply (En_SendRecvStr)"),
    ("block100k", "block, 100 kB (En_SendRecvBytes)"),
    ("block1m", "block, 1 MB (En_SendRecvBytes)"),
    ("block10m", "block, 10 MB (En_SendRecvBytes)"),
    ("di", "digital I/O (Kv_IO_Get_Di)"),
    ("firmware", "firmware (Kv_Get_Firm_Version)"),
    ("ad", "AD reading (Kv_Ranu_AD_Get)"),
    ("da_get", "DA reading (Kv_Delo_DA_Get)"),
    ("da_set", "DA setting (Kv_Delo_DA_Set)"),
    ("pins", "pins (Kv_Input)"),
]
BLOCK_BYTES = {"block100k": 100e3, "block1m": 1e6, "block10m": 10e6}
CLIENTS = ["library", "traced", "raw", "rule", "pyvisa-new", "pyvisa-open"]
MODULE = "127.88.0.1"  # the pin service has a fixed port: an address of its own
SUSTAINED = ["query94", "block1m", "di", "ad"]


def start_board(bin_dir, address, module=None, prefix=()):
    command = list(prefix) + [os.path.join(bin_dir, "bench_board"), "--address", address]
    if module:
        command += ["--module-address", module]
    board = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    ports = {}
    for line in board.stdout:
        words = line.split()
        if words == ["ready"]:
            return board, ports
        ports[words[0]] = int(words[1])
    raise SystemExit("bench_board did not start")


def port_list(ports):
    return ",".join("%s=%d" % item for item in ports.items())


class Worker:
    """exchange_benchmark in its worker mode: one batch per request."""

    def __init__(self, bin_dir, address, ports, trace_file):
        self.process = subprocess.Popen(
            [os.path.join(bin_dir, "exchange_benchmark"), "--address", address, "--module", MODULE,
             "--ports", port_list(ports), "--trace-file", trace_file, "worker"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def batch(self, family, client, seconds):
        self.process.stdin.write("%s %s 1000000 %f\n" % (family, client, seconds))
        self.process.stdin.flush()
        calls, failures, median, _mean, allocs = self.process.stdout.readline().split()
        return int(calls), int(failures), float(median), float(allocs)

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def python_batch(peer, family, mode, seconds):
    call, end = peer.caller(family, mode)
    times = []
    failures = 0
    start = time.perf_counter()
    while not times or time.perf_counter() - start < seconds:
        t0 = time.perf_counter()
        try:
            call()
        except Exception:  # a failed call counts, the batch goes on
            failures += 1
        times.append((time.perf_counter() - t0) * 1e6)
    end()
    return len(times), failures, statistics.median(times), None


def measure_rounds(args, worker, peer, families):
    figures = {(f, c): [] for f in families for c in CLIENTS}
    allocs = {}
    failures = {}
    for r in range(args.rounds):
        order = CLIENTS[r % len(CLIENTS):] + CLIENTS[:r % len(CLIENTS)]
        for family in families:
            for client in order:
                if client.startswith("pyvisa"):
                    calls, failed, median, alloc = python_batch(peer, family, client.split("-")[1], args.batch)
                else:
                    calls, failed, median, alloc = worker.batch(family, client, args.batch)
                figures[(family, client)].append(median)
                failures[(family, client)] = failures.get((family, client), 0) + failed
                if alloc is not None:
                    allocs[(family, client)] = max(alloc, allocs.get((family, client), 0.0))
        print("round %d of %d done" % (r + 1, args.rounds), file=sys.stderr)
    return figures, allocs, failures


def sustain(bin_dir, address, ports, family, seconds, prefix=()):
    out = subprocess.run(list(prefix) + [os.path.join(bin_dir, "exchange_benchmark"), "--address", address,
                                         "--ports", port_list(ports), "sustain", family, str(seconds)],
                         check=True, capture_output=True, text=True).stdout.split("\n")
    calls, failures, first_failure, last_code = out[0].split()
    per_second = [int(x) for x in out[1].split()]
    return {"calls": int(calls), "failures": int(failures), "first_failure_s": float(first_failure),
            "last_code": int(last_code), "per_second": per_second, "seconds": seconds}


def veth_sustain(bin_dir, seconds):
    """The library in one namespace, the boards in another, a veth pair between."""
    tag = "tvb%d" % os.getpid()
    client, server = tag + "c", tag + "s"
    run = lambda *a: subprocess.run(list(a), check=True)  # noqa: E731
    result = None
    try:
        run("ip", "netns", "add", client)
        run("ip", "netns", "add", server)
        run("ip", "link", "add", tag + "a", "netns", client, "type", "veth", "peer", "name", tag + "b",
            "netns", server)
        run("ip", "-n", client, "addr", "add", "10.203.0.1/24", "dev", tag + "a")
        run("ip", "-n", server, "addr", "add", "10.203.0.2/24", "dev", tag + "b")
        for ns, dev in ((client, tag + "a"), (server, tag + "b")):
            run("ip", "-n", ns, "link", "set", "lo", "up")
            run("ip", "-n", ns, "link", "set", dev, "up")
        ports_range = subprocess.run(["ip", "netns", "exec", client, "cat", "/proc/sys/net/ipv4/ip_local_port_range"],
                                     check=True, capture_output=True, text=True).stdout.split()
        board, ports = start_board(bin_dir, "10.203.0.2", prefix=("ip", "netns", "exec", server))
        try:
            result = sustain(bin_dir, "10.203.0.2", ports, "di", seconds, prefix=("ip", "netns", "exec", client))
            tw = subprocess.run(["ip", "netns", "exec", client, "ss", "-Htan", "state", "time-wait"],
                                check=True, capture_output=True, text=True).stdout
            result["time_wait_at_end"] = len([line for line in tw.split("\n") if line.strip()])
            result["local_ports"] = int(ports_range[1]) - int(ports_range[0]) + 1
        finally:
            board.stdin.close()
            board.wait()
    finally:
        subprocess.run(["ip", "netns", "delete", client], check=False)
        subprocess.run(["ip", "netns", "delete", server], check=False)
    return result


def read_syscalls(path):
    counts = {}
    if path and os.path.exists(path):
        for line in open(path):
            family, client, value = line.split()
            counts[(family, client)] = value
    return counts


def cell(values):
    if not values:
        return "-"
    med = statistics.median(values)

    def fmt(v):
        return "%.0f" % v if v >= 1000 else "%.1f" % v
    return "%s (%s–%s)" % (fmt(med), fmt(min(values)), fmt(max(values)))


def print_table(rows):
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    for n, r in enumerate(rows):
        print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
        if n == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--batch", type=float, default=0.25)
    parser.add_argument("--sustain", type=float, default=10)
    parser.add_argument("--veth", type=float, default=75)
    parser.add_argument("--syscalls")
    parser.add_argument("--json")
    parser.add_argument("--trace-file", help="the file the trace-on calls trace into (default: in --bin)")
    parser.add_argument("--families", default=",".join(f for f, _ in FAMILIES))
    args = parser.parse_args()
    families = args.families.split(",")
    if not args.trace_file:
        args.trace_file = os.path.join(os.path.abspath(args.bin), "exchange-bench.trace")

    board, ports = start_board(args.bin, "127.0.0.1", MODULE)
    worker = Worker(args.bin, "127.0.0.1", ports, args.trace_file)
    peer = pyvisa_client.Peer("127.0.0.1", MODULE, ports)
    try:
        figures, allocs, failures = measure_rounds(args, worker, peer, families)
        worker.close()
        sustained = {}
        if args.sustain > 0:
            for family in SUSTAINED:
                if family in families:
                    sustained[family] = sustain(args.bin, "127.0.0.1", ports, family, args.sustain)
    finally:
        board.stdin.close()
        board.wait()
    veth = None
    if args.veth > 0 and os.geteuid() == 0:
        veth = veth_sustain(args.bin, args.veth)
    syscalls = read_syscalls(args.syscalls)

    names = dict(FAMILIES)
    print("Call time in µs on loopback: median of %d interleaved rounds (lowest–highest round); "
          "ratio = library / raw blocking client" % args.rounds)
    print()
    rows = [("Family", "Library", "Raw blocking", "Ratio", "Raw read rule", "pyvisa new session",
             "pyvisa kept open", "Heap allocations per call")]
    for f in families:
        med = lambda c: statistics.median(figures[(f, c)])  # noqa: E731
        rows.append((names[f], cell(figures[(f, "library")]), cell(figures[(f, "raw")]),
                     "%.2f" % (med("library") / med("raw")), cell(figures[(f, "rule")]),
                     cell(figures[(f, "pyvisa-new")]), cell(figures[(f, "pyvisa-open")]),
                     "%g" % allocs.get((f, "library"), float("nan"))))
    print_table(rows)

    print()
    print("The call trace: call time in µs with the trace on (Tvx_SetTrace, one line per call into a file "
          "of the build folder), its cost per call (the difference of the medians), heap allocations per "
          "call with it on")
    print()
    rows = [("Family", "Trace off", "Trace on", "Cost per call", "Heap allocations per call")]
    for f in families:
        med = lambda c: statistics.median(figures[(f, c)])  # noqa: E731
        rows.append((names[f], cell(figures[(f, "library")]), cell(figures[(f, "traced")]),
                     "%.1f" % (med("traced") - med("library")), "%g" % allocs.get((f, "traced"), float("nan"))))
    print_table(rows)
    failed = {k: v for k, v in failures.items() if v}
    if failed:
        print()
        print("Failed calls: " + ", ".join("%s %s %d" % (k[0], k[1], v) for k, v in sorted(failed.items())))

    blocks = [f for f in families if f in BLOCK_BYTES]
    if blocks:
        print()
        print("Block throughput in MB/s (from the median call time):")
        print()
        rows = [("Block", "Library", "Raw blocking", "Raw read rule", "pyvisa new session", "pyvisa kept open")]
        for f in blocks:
            rate = lambda c: "%.1f" % (BLOCK_BYTES[f] / statistics.median(figures[(f, c)]))  # noqa: E731
            rows.append((names[f], rate("library"), rate("raw"), rate("rule"), rate("pyvisa-new"),
                         rate("pyvisa-open")))
        print_table(rows)
        if "block1m" in blocks and "block10m" in blocks:
            m1 = statistics.median(figures[("block1m", "library")])
            m10 = statistics.median(figures[("block10m", "library")])
            print()
            print("Library, 10 MB against 10 × 1 MB: %.2f" % (m10 / (10 * m1)))

    if syscalls:
        print()
        print("System calls per call of the client process (count-syscalls.sh, strace -c -f):")
        print()
        rows = [("Family",) + tuple(CLIENTS)]
        for f in families:
            rows.append((names[f],) + tuple(syscalls.get((f, c), "-") for c in CLIENTS))
        print_table(rows)

    if sustained:
        print()
        print("Library calls per second sustained on loopback (%g s each; loopback only: "
              "Linux reuses TIME_WAIT ports on loopback):" % args.sustain)
        print()
        rows = [("Family", "Calls/s", "Failed calls")]
        for f, s in sustained.items():
            rows.append((names[f], "%.0f" % (s["calls"] / s["seconds"]), str(s["failures"])))
        print_table(rows)
    if veth:
        ps = veth["per_second"]
        print()
        print("Between two network namespaces over a veth pair, %s, %g s: %d calls (%.0f/s), %d failed "
              "(first after %.1f s, code %d); first second %d calls, last second %d; %d connections in "
              "TIME_WAIT at the end, %d local ports" % (
                  names["di"], veth["seconds"], veth["calls"], veth["calls"] / veth["seconds"],
                  veth["failures"], veth["first_failure_s"], veth["last_code"], ps[0] if ps else 0,
                  ps[-1] if ps else 0, veth["time_wait_at_end"], veth["local_ports"]))

    if args.json:
        with open(args.json, "w") as out:
            json.dump({"figures": {"%s/%s" % k: v for k, v in figures.items()},
                       "allocs": {"%s/%s" % k: v for k, v in allocs.items()},
                       "sustained": sustained, "veth": veth,
                       "syscalls": {"%s/%s" % k: v for k, v in syscalls.items()}}, out, indent=1)


if __name__ == "__main__":
    main()
