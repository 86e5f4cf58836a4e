"""Discovery by MAC, scans and address assignment reach the PC's adapters, so
they run only in the namespaces of scripts/netns-run.sh (root only): four
networks of 50 modules each."""
from __future__ import annotations

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import SOURCE_DIR

NETWORKS = 4
OTHERS = 49  # modules on each network besides the simulator's own


def other(k: int, i: int) -> tuple:
    return f"02-5C-00-00-{k:02X}-{i:02X}", f"10.201.{k}.{100 + i}"


@pytest.mark.skipif(not hasattr(os, "geteuid") or os.geteuid() != 0, reason="network namespaces need root")
def test_discovery_scan_and_assignment_in_namespaces(sim_program, library_path, tmp_path) -> None:
    command = ["bash", str(SOURCE_DIR / "scripts" / "netns-run.sh"), "--networks", str(NETWORKS),
               "--sim", str(sim_program), "--address", "1", "10.201.1.50", "--log-dir", str(tmp_path),
               "--sim-args", "2", "--module-unanswered 2"]
    expected = {}
    for k in range(1, NETWORKS + 1):
        expected[f"02-10-20-30-40-{k:02X}"] = (f"10.201.{k}.2", f"10.201.{k}.255")
        for i in range(OTHERS):
            mac, address = other(k, i)
            expected[mac] = (address, f"10.201.{k}.255")
            command += ["--address", str(k), address, "--sim-args", str(k), f"--module-other {address}={mac}"]
    command += ["--", sys.executable, str(Path(__file__).with_name("netns_inside.py")),
                str(SOURCE_DIR / "python" / "examples" / "find_module.py")]
    result = subprocess.run(command, capture_output=True, text=True, timeout=180)
    if result.returncode == 77:
        pytest.skip(result.stderr.strip())
    assert result.returncode == 0, result.stderr
    steps = {entry.pop("step"): entry for entry in map(json.loads, result.stdout.splitlines())}
    scanned = steps.pop("scan")["result"]
    assert steps == {
        "find": {"result": "10.201.1.2"},
        "lost": {"error": "DeviceNotFoundError", "code": -1008},
        "asked_again": {"result": "10.201.2.2"},
        "missing": {"error": "DeviceNotFoundError", "code": -1008},
        "assign": {"result": None},
        "example": {"result": "02-10-20-30-40-01 is at 10.201.1.2"},
    }
    # 200 modules on 4 networks, each once, with its address and its network.
    assert len(scanned) == NETWORKS * (OTHERS + 1)
    assert {mac: (address, broadcast) for mac, address, broadcast in scanned} == expected
    # One query per network and call: lost (1), asked again (2: the first
    # unanswered), missing (1), scan (1).
    assert (tmp_path / "net2.log").read_text().count("(query)") == 5
    log = (tmp_path / "net1.log").read_text()
    assert "record 1 carries address 10.201.1.50, bit count 8" in log and "setup complete" in log
