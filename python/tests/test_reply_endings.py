"""Board.query against the table of replies and their texts
(tests/support/reply_endings.tsv), which the tool's tests read too: the same
reply gives the same text through ``tolvex query`` and ``Board.query``."""
from __future__ import annotations

from typing import List, NamedTuple

import pytest

import tolvex

from conftest import SOURCE_DIR, unescape

TERMINATIONS = {"lf": "\n", "cr": "\r", "crlf": "\r\n", "eot": "\x04"}


class Row(NamedTuple):
    name: str
    delimiter: str
    reply: str  # escaped, as the simulator's --reply takes it
    text: bytes


def rows() -> List[Row]:
    table = (SOURCE_DIR / "tests" / "support" / "reply_endings.tsv").read_text(encoding="ascii")
    found = []
    for line in table.splitlines():
        if not line or line.startswith("#"):
            continue
        name, delimiter, reply, text = line.split("\t")
        found.append(Row(name, delimiter, reply, unescape(text)))
    return found


ROWS = rows()


def test_the_table_is_read() -> None:
    assert len(ROWS) >= 10


@pytest.fixture(scope="module")
def endings_sim(sim_program, tmp_path_factory):
    from conftest import SimulatorFactory

    factory = SimulatorFactory(sim_program, tmp_path_factory.mktemp("endings"))
    args = [option for k, row in enumerate(ROWS) for option in ("--reply", f":ENDING{k}?={row.reply}")]
    yield factory(*args)
    factory.stop_all()


@pytest.mark.parametrize("k, row", list(enumerate(ROWS)), ids=[row.name for row in ROWS])
def test_query_gives_the_text(endings_sim, k: int, row: Row) -> None:
    board = tolvex.Board("127.0.0.1", endings_sim.port, termination=TERMINATIONS[row.delimiter], timeout=1000)
    assert board.query(f":ENDING{k}?") == row.text.decode("ascii")
    assert board.query(f":ENDING{k}?".encode("ascii")) == row.text
