"""Discovery by MAC and address assignment reach the PC's adapters, so they
run only in the namespaces of scripts/netns-run.sh (root only)."""
from __future__ import annotations

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import SOURCE_DIR


@pytest.mark.skipif(not hasattr(os, "geteuid") or os.geteuid() != 0, reason="network namespaces need root")
def test_discovery_and_assignment_in_namespaces(sim_program, library_path, tmp_path) -> None:
    command = [
        "bash", str(SOURCE_DIR / "scripts" / "netns-run.sh"), "--networks", "1", "--sim", str(sim_program),
        "--address", "1", "10.201.1.50", "--log-dir", str(tmp_path),
        "--", sys.executable, str(Path(__file__).with_name("netns_inside.py")),
        str(SOURCE_DIR / "python" / "examples" / "find_module.py"),
    ]
    result = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if result.returncode == 77:
        pytest.skip(result.stderr.strip())
    assert result.returncode == 0, result.stderr
    steps = {entry.pop("step"): entry for entry in map(json.loads, result.stdout.splitlines())}
    assert steps == {
        "find": {"result": "10.201.1.2"},
        "missing": {"error": "DeviceNotFoundError", "code": -1008},
        "assign": {"result": None},
        "example": {"result": "02-10-20-30-40-01 is at 10.201.1.2"},
    }
    log = (tmp_path / "net1.log").read_text()
    assert "record 1 carries address 10.201.1.50, bit count 8" in log and "setup complete" in log
