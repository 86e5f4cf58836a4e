"""The library's call trace switched on from Python: the line of a call holds
what the simulator received and sent; a file that cannot be opened is refused."""
from __future__ import annotations

import re
from pathlib import Path

import pytest

import tolvex

_STEP = re.compile(r' \| ([<>]) "((?:[^"\\]|\\r|\\n|\\x[0-9A-F]{2})*)"')


def unescape(text: str) -> bytes:
    return re.sub(rb"\\(r|n|x[0-9A-F]{2})",
                  lambda m: {b"r": b"\r", b"n": b"\n"}.get(m.group(1)) or bytes([int(m.group(1)[1:], 16)]),
                  text.encode("latin-1"))


def test_a_traced_query_shows_its_wire_bytes(simulators, tmp_path: Path) -> None:
    sim = simulators("--input2", "90")
    path = tmp_path / "calls.trace"
    tolvex.trace(path)
    try:
        assert tolvex.Board("127.0.0.1", sim.port).query(":INPUT? BYTE0") == "90"
    finally:
        tolvex.trace(None)
    lines = path.read_text(encoding="latin-1").splitlines()
    assert " trace on: " in lines[0]
    assert " Tvx_SetTrace path=" in lines[1]
    (line,) = [line for line in lines if " En_SendRecvStr " in line]
    assert ' data=":INPUT? BYTE0\\n" ' in line and " => 0 TOLVEX_OK " in line
    steps = _STEP.findall(line)
    assert [direction for direction, _ in steps] == [">", "<"]
    assert unescape(steps[0][1]) == sim.received(1)[0]
    assert sim.sent(1)[0].startswith(unescape(steps[1][1]))
    assert lines[-1].endswith(f'trace off: "{path}" by Tvx_SetTrace')


def test_a_file_that_cannot_be_opened_is_refused(sim, tmp_path: Path) -> None:
    path = tmp_path / "missing" / "calls.trace"
    with pytest.raises(tolvex.TolvexError) as raised:
        tolvex.trace(path)
    assert raised.value.code == -1001
    assert str(path) in str(raised.value)
    tolvex.Board("127.0.0.1", sim.port).write(":OUTPUT BYTE0,1")
    assert not path.parent.exists()
    with pytest.raises(ValueError):
        tolvex.trace("with\0nul")
