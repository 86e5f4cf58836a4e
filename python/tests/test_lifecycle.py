"""The library is opened once, on first use, again by reopen(), and closed at exit."""
from __future__ import annotations

import subprocess
import sys

SCRIPT = r"""
import atexit, sys
import tolvex
from tolvex import _native

counts = {"En_Open": 0, "En_Close": 0}
# Registered before the package's own handler, so it runs after it.
atexit.register(lambda: print("at exit", counts["En_Open"], counts["En_Close"], flush=True))
lib = _native.library()
for name in counts:
    real = lib._functions[name]
    def counted(*args, _real=real, _name=name):
        counts[_name] += 1
        return _real(*args)
    lib._functions[name] = counted

print("loaded", counts["En_Open"], flush=True)
board = tolvex.Board("127.0.0.1", int(sys.argv[1]))
for _ in range(3):
    board.query("*IDN?")
tolvex.Board("127.0.0.1", int(sys.argv[1]), termination="\r").read_digital_input()
print("used", counts["En_Open"], counts["En_Close"], flush=True)
tolvex.reopen()
board.query("*IDN?")
print("reopened", counts["En_Open"], counts["En_Close"], flush=True)
"""


def test_open_once_reopen_close_at_exit(sim) -> None:
    result = subprocess.run([sys.executable, "-c", SCRIPT, str(sim.port)], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["loaded 0", "used 1 0", "reopened 2 1", "at exit 2 2"]
    assert len(sim.received(5)) == 5
