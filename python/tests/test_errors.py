"""Each error family from a misbehaving simulator, and the texts of every
code, which come from the library.

Boards that stop answering cost their Board's own time limit (timeout=).
"""
from __future__ import annotations

import re
import time

import pytest

import tolvex
from tolvex import _native
from tolvex.errors import UNDEFINED_PANEL_MESSAGE, UNDEFINED_TEXT, error_class

from conftest import SOURCE_DIR

HEADER = (SOURCE_DIR / "library" / "include" / "tolvex_codes.h").read_text(encoding="utf-8")
CODES = {int(value): (name, message) for name, value, message in re.findall(r'X\((\w+), (-\d+), "([^"]*)"\)', HEADER)}
ENGLISH = dict(re.findall(r'X\((\w+), "([^"]*)"\)', HEADER))


def test_every_code_has_the_libraries_name_and_texts() -> None:
    assert len(CODES) == 48 and len(ENGLISH) == 48
    for code, (name, panel) in CODES.items():
        error = error_class(code)(code)
        assert (error.code, error.name) == (code, name)
        assert error.panel_message == (panel or UNDEFINED_PANEL_MESSAGE)
        assert error.message == ENGLISH[name]
        assert str(error) == f"{code} {name} {ENGLISH[name]}"
    # The package's texts for a code the library does not know are the header's.
    assert f'#define TOLVEX_UNDEFINED_ERROR_TEXT_EN "{UNDEFINED_TEXT}"' in HEADER
    assert f'#define TOLVEX_UNDEFINED_ERROR_MESSAGE "{UNDEFINED_PANEL_MESSAGE}"' in HEADER


FAMILIES = {
    tolvex.TolvexTimeoutError: [-101, -301, -504],
    tolvex.BoardRefusedError: [-1009],
    tolvex.BadReplyError: [-310, -314, -1001, -1002],
    tolvex.BadArgumentError: [-1003, -1004, -1005, -1007],
    tolvex.DeviceNotFoundError: [-1008],
    tolvex.TolvexConnectionError: [
        -10, -11, -12, -13, -14, -15, -100, -102, -103, -104, -105, -106, -107, -108, -200, -201,
        -300, -302, -303, -304, -400, -500, -501, -502, -503, -505, -506, -507, -508, -509, -510,
        -511, -512, -513, -1006,
    ],
}


def test_every_code_has_its_family() -> None:
    listed = {code: family for family, codes in FAMILIES.items() for code in codes}
    assert sorted(listed) == sorted(CODES)
    for code, family in listed.items():
        assert error_class(code) is family, code
    assert error_class(-2000) is tolvex.TolvexError


@pytest.mark.parametrize(
    "code, name, message, panel_message, builtin",
    [
        (-108, "ERR_UNEXPECTEDEVENT_ONCONNECTION", "network error: no connect event",
         "：ERR_UNEXPECTEDEVENT_ONCONNECTIONネットワーク異常", ConnectionError),
        (-1008, "ERR_NODEVICEWITHMAC", "no device with the specified MAC address",
         "：指定ＭＡＣアドレスのデバイスが存在しない。", LookupError),
        (-1009, "ERR_COMMANDREFUSED", "command refused by the board", "：未定義エラー", Exception),
        (-301, "ERR_TIMEOUT_ONREAD", "network error: no reply in time",
         "：ERR_TIMEOUT_ONREAD              ネットワーク異常", TimeoutError),
        (-1005, "ERR_ILLEGAL_INPUT_PARAMETER", "invalid input argument", "：ERR_ILLEGAL_INPUT_PARAMETER     入力変数が異常",
         ValueError),
        (-2000, "code -2000", "undefined error", "：未定義エラー", Exception),
    ],
)
def test_error_carries_code_name_and_messages(code, name, message, panel_message, builtin) -> None:
    error = error_class(code)(code, "what was done")
    assert (error.code, error.name, error.message, error.panel_message) == (code, name, message, panel_message)
    assert isinstance(error, builtin) and isinstance(error, tolvex.TolvexError)
    assert str(error) == f"{code} {name} {message}: what was done"


def raised(call):
    with pytest.raises(tolvex.TolvexError) as info:
        call()
    return info.value


@pytest.mark.parametrize(
    "fault, family, code",
    [
        ("refuse", tolvex.TolvexConnectionError, -201),
        ("close:3", tolvex.TolvexConnectionError, -304),
        ("n", tolvex.BoardRefusedError, -1009),
        ("garbage:" + "X" * 120, tolvex.BadReplyError, -314),
    ],
)
def test_board_faults(simulators, fault, family, code) -> None:
    sim = simulators("--board-fault", fault)
    board = tolvex.Board("127.0.0.1", sim.port)
    error = raised(board.read_digital_input)
    assert type(error) is family and error.code == code
    assert f"127.0.0.1:{sim.port}" in str(error)


def test_refused_connection_fails_the_text_calls_too(simulators) -> None:
    board = tolvex.Board("127.0.0.1", simulators("--board-fault", "refuse").port)
    for call in (lambda: board.write("*RST"), lambda: board.query("*IDN?"), lambda: board.query_block(":DATA?")):
        error = raised(call)
        assert isinstance(error, tolvex.TolvexConnectionError) and error.code == -201


def test_text_refusal_is_a_reply(simulators) -> None:
    # The text exchange knows no command set: the board's "N" is its reply.
    board = tolvex.Board("127.0.0.1", simulators("--board-fault", "n").port)
    assert board.query(":INPUT? BYTE0") == "N"


@pytest.mark.parametrize("fault", ["silent", "stall:3"])
def test_board_that_stops_answering_times_out_after_its_own_limit(simulators, fault) -> None:
    sim = simulators("--board-fault", fault)
    healthy = simulators()
    for limit in (300, 1200):
        board = tolvex.Board("127.0.0.1", sim.port, timeout=limit)
        start = time.monotonic()
        error = raised(lambda: board.query("*IDN?"))
        took = time.monotonic() - start
        assert type(error) is tolvex.TolvexTimeoutError and error.code == -301
        assert isinstance(error, TimeoutError)
        assert limit / 1000 - 0.02 <= took < limit / 1000 + 0.5, (limit, took)
        # A board of the default limit gets its 5000 ms again.
        assert tolvex.Board("127.0.0.1", healthy.port).query("*IDN?").startswith("ORMAND")
        with _native.session(open_library=False) as lib:
            assert lib.Tvx_GetIoTimeout() == 5000
    assert sim.received(2) == [b"*IDN?\n"] * 2


def test_pin_service_refusal(simulators) -> None:
    sim = simulators("--pins-fault", "extra:1", module=True)
    error = raised(lambda: tolvex.pin_input(sim.address))
    assert type(error) is tolvex.TolvexConnectionError and error.code == -304


def test_replies_the_package_cannot_use(simulators) -> None:
    sim = simulators("--idn", "X" * 40, "--block-body", "Y" * 40, "--reply", r":NOTBLOCK?=abc\r\n",
                     "--reply", r":LATIN?=caf\xE9\r\n")
    board = tolvex.Board("127.0.0.1", sim.port)
    cases = [
        (lambda: board.query("*IDN?", max_length=20), "longer than max_length 20"),
        (lambda: board.query_block(":DATA?", max_length=20), "holds 40 bytes, 16 arrived"),
        (lambda: board.query_block(":NOTBLOCK?"), "not a block"),
        (lambda: board.query(":LATIN?"), "not ascii text"),
    ]
    for call, detail in cases:
        error = raised(call)
        assert type(error) is tolvex.BadReplyError and error.code == -310 and detail in str(error)
    assert tolvex.Board("127.0.0.1", sim.port, encoding="latin-1").query(":LATIN?") == "café"
    assert board.query("*IDN?", max_length=42) == "X" * 40  # 40, CR, LF: complete
