"""Each method against the simulator: its return value and the bytes on the wire."""
from __future__ import annotations

from typing import Any, Callable, List, NamedTuple, Sequence

import pytest

import tolvex


class Case(NamedTuple):
    name: str
    sim_args: Sequence[str]
    call: Callable[[tolvex.Board], Any]
    result: Any
    wire: List[bytes]  # one entry per connection, in order
    board_options: dict = {}


def both(first: Callable[[], Any], second: Callable[[], Any]) -> Any:
    first()
    return second()


CASES = [
    Case("query", ["--input2", "90"], lambda b: b.query(":INPUT? BYTE0"), "90", [b":INPUT? BYTE0\n"]),
    Case("query CR LF", ["--input2", "90"], lambda b: b.query(":INPUT? BYTE0"), "90", [b":INPUT? BYTE0\r\n"],
         {"termination": "\r\n"}),
    Case("query CR", ["--input3", "7"], lambda b: b.query(":INPUT? BYTE1"), "7", [b":INPUT? BYTE1\r"],
         {"termination": "\r"}),
    Case("query EOT", ["--input2", "1"], lambda b: b.query(":INPUT? BYTE0"), "1", [b":INPUT? BYTE0\x04"],
         {"termination": b"\x04"}),
    Case("query bytes, reply bytes", ["--reply", r":RAW?=\xFF\x00z\r\n"], lambda b: b.query(b":RAW?"), b"\xff\x00z",
         [b":RAW?\n"]),
    Case("query keeps inner blanks", ["--idn", "MAKER, MODEL 7 ,SN1"], lambda b: b.query("*IDN?"),
         "MAKER, MODEL 7 ,SN1", [b"*IDN?\n"]),
    # One connection after another: a write waits for no reply, so the
    # simulator must carry it out before it takes the query.
    Case("write then query", ["--board-sequential"],
         lambda b: both(lambda: b.write(":OUTPUT BYTE1,170"), lambda: b.query(":OUTPUT? BYTE1")),
         "170", [b":OUTPUT BYTE1,170\n", b":OUTPUT? BYTE1\n"]),
    Case("write bytes", [], lambda b: b.write(b"*RST"), None, [b"*RST\n"]),
    Case("write bytes with NUL and high bytes", [], lambda b: b.write(bytearray(b"A\x00\xffB")), None,
         [b"A\x00\xffB\n"]),
    Case("block with CR, LF and NUL in its body", ["--block-body", r"A\nB\x00C\r"], lambda b: b.query_block(":DATA?"),
         b"A\nB\x00C\r", [b":DATA?\n"]),
    Case("empty block", ["--block-body", ""], lambda b: b.query_block(":DATA?"), b"", [b":DATA?\n"]),
    Case("indefinite block", ["--reply", r":RAW?=#0abc\r\n"], lambda b: b.query_block(":RAW?"), b"abc",
         [b":RAW?\n"]),
    Case("digital output", [], lambda b: both(lambda: b.set_digital_output(1), b.read_digital_output), 1,
         [b"o01\r", b"o\r"]),
    Case("digital input", ["--digital-inputs", "0xA5"], lambda b: b.read_digital_input(), 0xA5, [b"i\r"]),
    Case("firmware version", ["--firmware-version", "FW 2.5"], lambda b: b.firmware_version(), "FW 2.5", [b"v\r"]),
    Case("AD range", [], lambda b: b.set_ad_range(2), None, [b"g02\r"]),
    Case("AD scan speed", [], lambda b: b.set_ad_scan_speed(255), None, [b"sFF\r"]),
    Case("AD channel interval", [], lambda b: b.set_ad_channel_interval(1), None, [b"h01\r"]),
    Case("AD samples", [], lambda b: b.set_ad_samples(10), None, [b"n0A\r"]),
    Case("AD offset binary", [], lambda b: b.set_ad_offset_binary(True), None, [b"f01\r"]),
    Case("AD cyclic", [], lambda b: both(lambda: b.set_ad_cyclic(5, 3), b.ad_cyclic), (5, 3), [b"p53\r", b"p\r"]),
    Case("AD raw, negative", ["--ad-reading", "3=-1234"], lambda b: b.read_ad_raw(3), -1234, [b"r\r", b"c\r"]),
    Case("AD raw, all channels", ["--ad-reading", "1=100", "--ad-reading", "8=-32768"],
         lambda b: b.read_ad_raw_channels(), [100, 0, 0, 0, 0, 0, 0, -32768], [b"r\r", b"c\r"]),
    Case("AD raw, offset binary", ["--ad-offset-binary", "1", "--ad-reading", "1=-1"], lambda b: b.read_ad_raw(1),
         32767, [b"r\r", b"c\r"], {"ad_offset_binary": True}),
    Case("AD volts, +-10 V", ["--ad-millivolts", "1=2500"], lambda b: b.read_ad(1), 2.5, [b"r\r", b"c\r"]),
    Case("AD volts, 0..5 V", ["--ad-range", "3", "--ad-millivolts", "2=1250"], lambda b: b.read_ad(2), 1.25,
         [b"r\r", b"c\r"], {"ad_range": 3}),
    Case("AD volts follow the range set", ["--ad-millivolts", "1=-2500"],
         lambda b: both(lambda: b.set_ad_range(1), lambda: b.read_ad_channels(2)), [-2.5, 0.0],
         [b"g01\r", b"r\r", b"c\r"]),
    Case("DA one channel, negative", [], lambda b: b.set_da(1, -1), None, [b"t000FFF\r"]),
    Case("DA one channel", [], lambda b: b.set_da(4, 2048), None, [b"t030800\r"]),
    Case("DA all channels", [], lambda b: b.set_da_channels([0, 4095, -1, -2048]), None, [b"d00000FFF0FFF0800\r"]),
    Case("DA read one", ["--da-code", "2=0xABC"], lambda b: b.read_da(2), 0xABC, [b"d\r"]),
    Case("DA read all", ["--da-code", "1=1", "--da-code", "4=0xFFF"], lambda b: b.read_da_channels(), [1, 0, 0, 4095],
         [b"d\r"]),
    Case("DA offset binary", [], lambda b: b.set_da_offset_binary(False), None, [b"f00\r"]),
]


@pytest.mark.parametrize("case", CASES, ids=[case.name for case in CASES])
def test_board_method(simulators, case: Case) -> None:
    sim = simulators(*case.sim_args)
    board = tolvex.Board("127.0.0.1", sim.port, **case.board_options)
    assert case.call(board) == case.result
    assert sim.received(len(case.wire)) == case.wire


def test_partial_da_set_keeps_the_other_channels(simulators) -> None:
    sim = simulators("--da-code", "3=0x123", "--da-code", "4=0x456")
    board = tolvex.Board("127.0.0.1", sim.port)
    board.set_da_channels([1, -2])
    assert board.read_da_channels() == [1, 0xFFE, 0x123, 0x456]
    wire = sim.received(3)
    assert wire[1:] == [b"d00010FFE01230456\r", b"d\r"]


def pins(*values: int) -> bytes:
    """The pin service request: one 9-byte entry per pin byte."""
    return b"".join(bytes([0x1B, 0x03, 0, 0, 0, value, 0, 0, 0]) for value in values)


WRITE_5 = pins(3, 0, 2, 0, 3, 0, 2, 0, 2, 0, 2, 0, 2, 0, 3, 1, 0)
READ_0 = pins(2, 1, 0, *[2, 0] * 7, 2, 1, 0)
EXCHANGE_5 = pins(2, 1, 0, 3, 0, 2, 0, 3, 0, 2, 0, 2, 0, 2, 0, 2, 0, 3, 1, 0)


def test_pin_exchanges(simulators) -> None:
    sim = simulators("--pins-value", "85", "--pins-status", "7", module=True)
    assert tolvex.pin_output(sim.address, 5) is None
    answer = tolvex.pin_output_raw(sim.address, 5)
    assert tolvex.pin_exchange(sim.address, 5) == tolvex.PinReading(85, 7)
    assert tolvex.pin_input(sim.address) == (85, 7)
    assert sim.received(4, service="pins") == [WRITE_5, WRITE_5, EXCHANGE_5, READ_0]
    assert len(answer) == 85 and answer == sim.sent(4, service="pins")[1]
