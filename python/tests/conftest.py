"""Fixtures: the tolvex-sim program on loopback, and what crossed the wire.

TOLVEX_LIBRARY names the built library (the package loads it from there) and
TOLVEX_SIM the simulator program; scripts/test-python.sh sets both.
"""
from __future__ import annotations

import os
import random
import re
import selectors
import subprocess
import time
from pathlib import Path
from typing import Dict, Iterator, List, Optional, Sequence

import pytest

SOURCE_DIR = Path(os.environ.get("TOLVEX_SOURCE_DIR", Path(__file__).resolve().parents[2]))

_LINE = re.compile(r"^\S+ (\S+) #(\d+) (accepted|closed|(received|sent) \d+ bytes: (.*))$")
_ESCAPE = re.compile(r"\\(x[0-9A-Fa-f]{2}|.)")
_ESCAPES = {"r": b"\r", "n": b"\n", "t": b"\t", "\\": b"\\", "0": b"\0"}


def unescape(text: str) -> bytes:
    """The bytes behind the simulator log's escaped text."""
    out = bytearray()
    position = 0
    for match in _ESCAPE.finditer(text):
        out += text[position : match.start()].encode("latin-1")
        code = match.group(1)
        out += bytes([int(code[1:], 16)]) if code.startswith("x") else _ESCAPES[code]
        position = match.end()
    out += text[position:].encode("latin-1")
    return bytes(out)


def required_path(variable: str) -> Path:
    value = os.environ.get(variable)
    if not value or not Path(value).is_file():
        pytest.fail(f"{variable} must name the built file (scripts/test-python.sh sets it); got {value!r}")
    return Path(value)


class SimulatorError(RuntimeError):
    def __init__(self, message: str, returncode: Optional[int]) -> None:
        super().__init__(message)
        self.returncode = returncode


class Simulator:
    """One tolvex-sim process. Its board service listens on an ephemeral
    port; with module=True the network module's fixed ports are on ``address``."""

    def __init__(self, program: Path, folder: Path, args: Sequence[str], address: str, module: bool) -> None:
        self.address = address
        self.log_path = folder / f"sim-{address}-{time.monotonic_ns()}.log"
        self.error_path = self.log_path.with_suffix(".err")
        command = [str(program), "--address", address, "--board-port", "0", "--log", str(self.log_path)]
        if module:
            command.append("--module")
        command += list(args)
        with open(self.error_path, "wb") as errors:
            self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=errors)
        self.services: Dict[str, int] = {}
        wanted = {"board", "module-pins"} if module else {"board"}
        try:
            self._read_ready_lines(wanted)
        except SimulatorError:
            self.stop()
            raise
        self.port = self.services["board"]

    def _read_ready_lines(self, wanted: set) -> None:
        assert self.process.stdout is not None
        descriptor = self.process.stdout.fileno()
        pending = b""
        deadline = time.monotonic() + 10
        with selectors.DefaultSelector() as selector:
            selector.register(descriptor, selectors.EVENT_READ)
            while not wanted <= self.services.keys():
                left = deadline - time.monotonic()
                if left <= 0 or not selector.select(left):
                    raise SimulatorError("the simulator printed no ready line in 10 s", None)
                chunk = os.read(descriptor, 4096)
                if not chunk:
                    self.process.wait(5)
                    raise SimulatorError(
                        f"the simulator ended with {self.process.returncode}: {self.error_path.read_text()}",
                        self.process.returncode,
                    )
                pending += chunk
                *lines, pending = pending.split(b"\n")
                for line in lines:
                    fields = line.decode().split()
                    self.services[fields[0]] = int(fields[2])

    def _connections(self, service: str) -> Dict[int, dict]:
        connections: Dict[int, dict] = {}
        text = self.log_path.read_text(encoding="latin-1") if self.log_path.exists() else ""
        for line in text.splitlines():
            match = _LINE.match(line)
            if not match or match.group(1) != service:
                continue
            entry = connections.setdefault(int(match.group(2)), {"received": b"", "sent": b"", "closed": False})
            if match.group(3) == "closed":
                entry["closed"] = True
            elif match.group(4) is not None:
                entry[match.group(4)] += unescape(match.group(5))
        return connections

    def received(self, count: int, service: str = "board", timeout: float = 10.0) -> List[bytes]:
        """The bytes received on each connection, in order, once ``count``
        have closed; fails when another number of connections came."""
        return [entry["received"] for entry in self.connections(count, service, timeout)]

    def sent(self, count: int, service: str = "board", timeout: float = 10.0) -> List[bytes]:
        """The bytes the simulator sent on each connection, as received()."""
        return [entry["sent"] for entry in self.connections(count, service, timeout)]

    def connections(self, count: int, service: str, timeout: float) -> List[dict]:
        deadline = time.monotonic() + timeout
        while True:
            connections = self._connections(service)
            closed = sum(1 for entry in connections.values() if entry["closed"])
            if closed >= count or time.monotonic() > deadline:
                break
            time.sleep(0.01)
        assert closed == count and len(connections) == count, (
            f"{service}: expected {count} connections, saw {len(connections)} ({closed} closed)"
        )
        return [connections[number] for number in sorted(connections)]

    def log(self) -> str:
        return self.log_path.read_text(encoding="latin-1")

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process.stdout is not None:
            self.process.stdout.close()


class SimulatorFactory:
    def __init__(self, program: Path, folder: Path) -> None:
        self.program = program
        self.folder = folder
        self.started: List[Simulator] = []

    def __call__(self, *args: str, module: bool = False) -> Simulator:
        """A simulator on 127.0.0.1; with module=True on an address of its own,
        so the module's fixed ports are free."""
        for _ in range(20):
            address = "127.0.0.1"
            if module:
                # 127.115.0.0/16 is these tests' own; the other suites use 127.0, 127.61, 127.88, 127.97.
                address = f"127.115.{random.randint(0, 255)}.{random.randint(1, 254)}"
            try:
                simulator = Simulator(self.program, self.folder, args, address, module)
            except SimulatorError as error:
                if module and error.returncode == 1:
                    continue  # a port of that address is taken
                raise
            self.started.append(simulator)
            return simulator
        raise SimulatorError("no free loopback address for the module", None)

    def stop_all(self) -> None:
        for simulator in self.started:
            simulator.stop()


@pytest.fixture(scope="session")
def library_path() -> Path:
    return required_path("TOLVEX_LIBRARY")


@pytest.fixture(scope="session")
def sim_program() -> Path:
    return required_path("TOLVEX_SIM")


@pytest.fixture
def simulators(sim_program: Path, tmp_path: Path, library_path: Path) -> Iterator[SimulatorFactory]:
    factory = SimulatorFactory(sim_program, tmp_path)
    yield factory
    factory.stop_all()


@pytest.fixture
def sim(simulators: SimulatorFactory) -> Simulator:
    """A healthy board simulator."""
    return simulators()
