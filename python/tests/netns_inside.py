"""Run by test_netns.py inside the PC namespace of scripts/netns-run.sh:
discovery, a scan and assignment through the package, one JSON line per step."""
import json
import subprocess
import sys

import tolvex


def step(name, call):
    try:
        print(json.dumps({"step": name, "result": call()}), flush=True)
    except tolvex.TolvexError as error:
        print(json.dumps({"step": name, "error": type(error).__name__, "code": error.code}), flush=True)


step("find", lambda: tolvex.find_ip("02:10:20:30:40:01"))
# The module of network 2 leaves its first two queries unanswered.
step("lost", lambda: tolvex.find_ip("02-10-20-30-40-02", timeout=300))
step("asked_again", lambda: tolvex.find_ip("02-10-20-30-40-02", attempts=3, timeout=300))
step("missing", lambda: tolvex.find_ip("02-10-20-30-40-09", timeout=300))
step("scan", lambda: [list(module) for module in tolvex.scan(wait_ms=1000)])
step("assign", lambda: tolvex.assign_ip("02-10-20-30-40-01", "10.201.1.50", bits=8))
step("example", lambda: subprocess.run([sys.executable, sys.argv[1], "02-10-20-30-40-01", "--no-version"],
                                       capture_output=True, text=True, timeout=60).stdout.strip())
