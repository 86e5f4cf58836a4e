"""Bad arguments raise BadArgumentError before anything is sent."""
from __future__ import annotations

import pytest

import tolvex
from tolvex import _native

BAD_BOARDS = [
    ("myboard", {}),  # lower case
    ("127.0.0.1 ", {}),  # trailing blank
    ("", {}),
    ("1" * 17, {}),
    (0x7F000001, {}),
    ("127.0.0.1\0", {}),
    ("127.0.0.1", {"timeout": 0}),
    ("127.0.0.1", {"timeout": 3600001}),
    ("127.0.0.1", {"timeout": "5000"}),
    ("127.0.0.1", {"port": 0}),
    ("127.0.0.1", {"port": 65536}),
    ("127.0.0.1", {"port": "10001"}),
    ("127.0.0.1", {"termination": ""}),
    ("127.0.0.1", {"termination": "→"}),
    ("127.0.0.1", {"encoding": "no-such-codec"}),
    ("127.0.0.1", {"ad_range": 4}),
]


@pytest.mark.parametrize("address, options", BAD_BOARDS)
def test_bad_board(address, options) -> None:
    with pytest.raises(tolvex.BadArgumentError) as info:
        tolvex.Board(address, **options)
    assert info.value.code == -1005 and isinstance(info.value, ValueError)


BAD_CALLS = [
    ("write", "café"),
    ("write", 123),
    ("query", None),
    ("query", ""),  # fine as a command, refused for its max_length below
    ("query_block", ":DATA?"),
    ("set_digital_output", 2),
    ("set_digital_output", -1),
    ("set_digital_output", 1.0),
    ("set_ad_offset_binary", 2),
    ("set_ad_range", 4),
    ("set_ad_scan_speed", 256),
    ("set_ad_channel_interval", 0),
    ("set_ad_samples", 0),
    ("set_ad_samples", 256),
    ("set_ad_cyclic", 16, 0),
    ("set_ad_cyclic", 0, -1),
    ("read_ad_raw", 0),
    ("read_ad", 9),
    ("read_ad_raw_channels", 0),
    ("read_ad_channels", 9),
    ("set_da", 0, 0),
    ("set_da", 5, 0),
    ("set_da", 1, 4096),
    ("set_da", 1, -2049),
    ("set_da_channels", []),
    ("set_da_channels", [0] * 5),
    ("set_da_channels", [0, 5000]),
    ("set_da_channels", "ab"),
    ("read_da", 0),
    ("read_da_channels", 5),
    ("set_da_offset_binary", -1),
]


def test_bad_ad_settings_of_the_object() -> None:
    board = tolvex.Board("127.0.0.1")
    for name, value in (("ad_range", 4), ("ad_range", "1"), ("ad_offset_binary", 2)):
        with pytest.raises(tolvex.BadArgumentError):
            setattr(board, name, value)
    assert (board.ad_range, board.ad_offset_binary) == (0, False)


def test_bad_calls_send_nothing(sim) -> None:
    board = tolvex.Board("127.0.0.1", sim.port)
    for name, *args in BAD_CALLS:
        options = {"max_length": 0} if name in ("query", "query_block") and args != [None] else {}
        with pytest.raises(tolvex.BadArgumentError) as info:
            getattr(board, name)(*args, **options)
        assert info.value.code == -1005, name
    assert board.query("*IDN?").startswith("ORMAND")
    # The good query is the only connection the simulator saw.
    assert sim.received(1) == [b"*IDN?\n"]


def test_bad_pin_calls_send_nothing(simulators) -> None:
    sim = simulators(module=True)
    for call in (
        lambda: tolvex.pin_output(sim.address, 128),
        lambda: tolvex.pin_output_raw(sim.address, -1),
        lambda: tolvex.pin_exchange(sim.address, 200),
        lambda: tolvex.pin_input(sim.address.replace("127", "l27")),
    ):
        with pytest.raises(tolvex.BadArgumentError):
            call()
    tolvex.pin_input(sim.address)
    assert len(sim.received(1, service="pins")) == 1


@pytest.fixture
def no_network_module_calls(monkeypatch):
    """Discovery and assignment reach the PC's real adapters: outside a test
    namespace they must never run, so here they only record their arguments."""
    lib = _native.library()
    calls = []

    def record(name):
        def call(*args):
            calls.append((name, args))
            return {"En_Get_IPAddress": -1008, "En_Set_IPAddress": -1007, "Tvx_Scan": -1005}.get(name, 0)
        return call

    for name in ("En_Get_IPAddress", "En_Set_IPAddress", "En_Open", "En_Close", "Tvx_Scan"):
        monkeypatch.setitem(lib._functions, name, record(name))
    monkeypatch.setattr(_native._state, "opened", True)
    return calls


@pytest.mark.parametrize(
    "call",
    [
        lambda: tolvex.find_ip("0A-1B-2C:3D-4E-5F"),
        lambda: tolvex.find_ip("0A1B2C3D4E5F"),
        lambda: tolvex.find_ip("0A-1B-2C-3D-4E-5F-"),
        lambda: tolvex.find_ip("0G-1B-2C-3D-4E-5F"),
        lambda: tolvex.find_ip(b"0A-1B-2C-3D-4E-5F"),
        lambda: tolvex.find_ip("0A-1B-2C-3D-4E-5F", attempts=0),
        lambda: tolvex.find_ip("0A-1B-2C-3D-4E-5F", timeout=0),
        lambda: tolvex.scan(max_modules=-1),
        lambda: tolvex.scan(wait_ms=1.5),
        lambda: tolvex.assign_ip("0A-1B-2C-3D-4E", "10.0.0.5"),
        lambda: tolvex.assign_ip("0A-1B-2C-3D-4E-5F", "256.0.0.5"),
        lambda: tolvex.assign_ip("0A-1B-2C-3D-4E-5F", "10.5"),
        lambda: tolvex.assign_ip("0A-1B-2C-3D-4E-5F", "010.0.0.5"),
        lambda: tolvex.assign_ip("0A-1B-2C-3D-4E-5F", "255.255.255.255"),
        lambda: tolvex.assign_ip("0A-1B-2C-3D-4E-5F", "10.0.0.5", bits=33),
        lambda: tolvex.assign_ip("0A-1B-2C-3D-4E-5F", "10.0.0.5", bits=-1),
        lambda: tolvex.assign_ip("0A-1B-2C-3D-4E-5F", "10.0.0.5", bits="8"),
    ],
)
def test_bad_module_arguments_reach_no_library_call(no_network_module_calls, call) -> None:
    with pytest.raises(tolvex.BadArgumentError):
        call()
    assert no_network_module_calls == []


def test_module_arguments_as_the_library_gets_them(no_network_module_calls) -> None:
    # Each discovery, scan and assignment opens the library again first (the
    # PC's adapters as they are now); find_ip asks again after -1008 only.
    with pytest.raises(tolvex.DeviceNotFoundError):
        tolvex.find_ip("0a:1b:2c:3d:4e:5f", attempts=3)
    with pytest.raises(tolvex.BadArgumentError) as info:
        tolvex.assign_ip("0a-1b-2c-3d-4e-5f", "10.0.0.5", 24)
    assert info.value.code == -1007
    with pytest.raises(tolvex.BadArgumentError):
        tolvex.scan(wait_ms=0)
    assert [(name, args[:1] if name != "Tvx_Scan" else args[:1] + args[2:3]) for name, args in
            no_network_module_calls] == [
        ("En_Close", ()), ("En_Open", ()),
        ("En_Get_IPAddress", (b"0A:1B:2C:3D:4E:5F",)),
        ("En_Get_IPAddress", (b"0A:1B:2C:3D:4E:5F",)),
        ("En_Get_IPAddress", (b"0A:1B:2C:3D:4E:5F",)),
        ("En_Close", ()), ("En_Open", ()),
        ("En_Set_IPAddress", (b"0A-1B-2C-3D-4E-5F",)),
        ("En_Close", ()), ("En_Open", ()),
        ("Tvx_Scan", (0, 4096)),
    ]
