"""The README's examples, run as a user would, against the simulator."""
from __future__ import annotations

import csv
import subprocess
import sys

from conftest import SOURCE_DIR

EXAMPLES = SOURCE_DIR / "python" / "examples"


def run(*args: str) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, *args], capture_output=True, text=True, timeout=60)


def test_query_example(simulators) -> None:
    sim = simulators("--input2", "90", "--board-sequential")  # the write is carried out first
    result = run(str(EXAMPLES / "query.py"), "127.0.0.1", "--port", str(sim.port), "--termination", "CRLF",
                 ":OUTPUT BYTE1,170", ":OUTPUT? BYTE1", ":INPUT? BYTE0")
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [":OUTPUT BYTE1,170 (sent)", ":OUTPUT? BYTE1 -> 170", ":INPUT? BYTE0 -> 90"]
    assert sim.received(3) == [b":OUTPUT BYTE1,170\r\n", b":OUTPUT? BYTE1\r\n", b":INPUT? BYTE0\r\n"]


def test_query_example_reports_a_failure(simulators) -> None:
    sim = simulators("--board-fault", "refuse")
    result = run(str(EXAMPLES / "query.py"), "127.0.0.1", "--port", str(sim.port), "*IDN?")
    assert result.returncode == 1
    assert "*IDN? failed: -201 ERR_SENDERR" in result.stderr


def test_csv_logging_example(simulators, tmp_path) -> None:
    sim = simulators("--ad-millivolts", "1=2500", "--ad-millivolts", "2=-1250")
    output = tmp_path / "readings.csv"
    result = run(str(EXAMPLES / "log_ad_csv.py"), "127.0.0.1", str(output), "--port", str(sim.port),
                 "--channels", "2", "--count", "3", "--interval", "0")
    assert result.returncode == 0, result.stderr
    rows = list(csv.reader(output.open()))
    assert rows[0] == ["time", "ch1_V", "ch2_V"]
    assert [row[1:] for row in rows[1:]] == [["2.5000", "-1.2500"]] * 3
    assert sim.received(7) == [b"g00\r"] + [b"r\r", b"c\r"] * 3
