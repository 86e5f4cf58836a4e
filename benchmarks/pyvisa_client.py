"""The Python peer a user would pick for these boards: pyvisa with the
pyvisa-py backend, TCPIP SOCKET resources. Two ways: a new session per call
(open, one exchange, close: one connection per call, as the library does)
and one session kept open for every call of a batch (one connection).

Used by exchange_bench.py; on its own it runs N calls for strace:
    pyvisa_client.py ADDRESS MODULE PORTS calls FAMILY MODE N
(PORTS as NAME=PORT,...; MODE new or open).
"""
import sys

import pyvisa

# What each family sends and how its reply ends, as exchange_benchmark.cpp.
TEXT = {"read_termination": "\n", "write_termination": "\n"}
BOARD = {"read_termination": "\r", "write_termination": "\r"}


def _pin_packet():
    pins = [2, 1, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 1, 0]
    return b"".join(bytes([0x1B, 0x03, 0, 0, 0, p, 0, 0, 0]) for p in pins)


PIN_PACKET = _pin_packet()

# family: (board name, session options, exchange on an open session)
FAMILIES = {
    "send": ("idn33", TEXT, lambda s: s.write(":OUTPUT BYTE0,5")),
    "query33": ("idn33", TEXT, lambda s: s.query("*IDN?")),
    "query94": ("idn94", TEXT, lambda s: s.query("*IDN?")),
    "block100k": ("block100k", TEXT, lambda s: s.query_binary_values(":DATA?", datatype="s", container=bytes)),
    "block1m": ("block1m", TEXT, lambda s: s.query_binary_values(":DATA?", datatype="s", container=bytes)),
    "block10m": ("block10m", TEXT, lambda s: s.query_binary_values(":DATA?", datatype="s", container=bytes)),
    "di": ("idn33", BOARD, lambda s: s.query("i")),
    "firmware": ("idn33", BOARD, lambda s: s.query("v")),
    "ad": ("idn33", BOARD, None),  # two exchanges, below
    "da_get": ("idn33", BOARD, lambda s: s.query("d")),
    "da_set": ("idn33", BOARD, lambda s: s.query("t0003E8")),
    "pins": ("pins", {}, lambda s: (s.write_raw(PIN_PACKET), s.read_bytes(100))),
}


class Peer:
    def __init__(self, address, module, ports):
        self.rm = pyvisa.ResourceManager("@py")
        self.address = address
        self.module = module
        self.ports = ports

    def _resource(self, board):
        if board == "pins":
            return "TCPIP0::%s::30704::SOCKET" % self.module
        return "TCPIP0::%s::%d::SOCKET" % (self.address, self.ports[board])

    def _open(self, family):
        board, options, _ = FAMILIES[family]
        return self.rm.open_resource(self._resource(board), timeout=5000, **options)

    def exchanges(self, family):
        """The exchanges of one call, each as a function of an open session."""
        if family == "ad":
            # The status reply has 12 bytes and no CR of its own at the end.
            return [lambda s: (s.write("r"), s.read_bytes(12)), lambda s: s.query("c")]
        return [FAMILIES[family][2]]

    def caller(self, family, mode):
        """A function that makes one call; and one that ends the batch."""
        steps = self.exchanges(family)
        if mode == "new":
            def call():
                for step in steps:
                    session = self._open(family)
                    try:
                        step(session)
                    finally:
                        session.close()
            return call, lambda: None
        session = self._open(family)

        def call_open():
            for step in steps:
                step(session)
        return call_open, session.close


def parse_ports(text):
    ports = {}
    for item in text.split(","):
        if "=" in item:
            name, port = item.split("=", 1)
            ports[name] = int(port)
    return ports


if __name__ == "__main__":
    address, module, ports, mode_word, family, mode, count = sys.argv[1:8]
    assert mode_word == "calls"
    peer = Peer(address, module, parse_ports(ports))
    call, end = peer.caller(family, mode)
    for _ in range(int(count)):
        call()
    end()
