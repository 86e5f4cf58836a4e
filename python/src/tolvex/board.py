"""A board on its command port: text commands, digital I/O, AD, DA, firmware."""
from __future__ import annotations

import codecs
import ctypes
from typing import Any, Callable, List, Sequence, Tuple, Union, overload

from . import _checks
from ._checks import Command
from ._native import DEFAULT_TIMEOUT_MS, Library, session
from .errors import bad_argument, bad_reply, check

# The AD board's ranges (the volts of a code are the library's: Tvx_AdCodeToVolts).
AD_RANGES = {0: "+-10 V", 1: "+-5 V", 2: "0..10 V", 3: "0..5 V"}

TEXT_REPLY_LIMIT = 4096
BLOCK_REPLY_LIMIT = 1 << 20
_MAX_REPLY_LIMIT = 1 << 30


class Board:
    """One board, reached at ``address`` on its command ``port``.

    Every method is one complete exchange on a connection of its own and
    raises a TolvexError subclass when it fails. ``termination`` is appended
    to every text command; its last byte ends the reply. ``timeout`` is the
    limit in ms of every wait of this board's calls (the connect, each piece
    of a reply), set in the library before each call: a board that stops
    answering costs that long, other boards keep their own limits. Text goes
    out and comes back in ``encoding`` (strict). ``ad_range`` and
    ``ad_offset_binary`` are the AD board's settings that the readings in
    volts rely on; the setters of this object keep them up to date.
    """

    def __init__(
        self,
        address: str,
        port: int = 10001,
        termination: Union[str, bytes] = "\n",
        timeout: int = DEFAULT_TIMEOUT_MS,
        *,
        encoding: str = "ascii",
        ad_range: int = 0,
        ad_offset_binary: bool = False,
    ) -> None:
        self._address_bytes = _checks.device_address(address)
        self._address = address
        self._port = _checks.integer(port, "port", 1, 65535)
        self.timeout = timeout
        try:
            codecs.lookup(encoding)
        except LookupError as error:
            raise bad_argument(f"unknown encoding {encoding!r}") from error
        self._encoding = encoding
        self._termination = _checks.to_bytes(termination, "termination", encoding)
        if not self._termination:
            raise bad_argument("the termination must not be empty")
        self.ad_range = ad_range
        self.ad_offset_binary = ad_offset_binary

    @property
    def timeout(self) -> int:
        """The limit in ms of every wait of this board's calls (1..3600000)."""
        return self._timeout

    @timeout.setter
    def timeout(self, value: int) -> None:
        self._timeout = _checks.io_timeout(value)

    @property
    def ad_range(self) -> int:
        """The AD range the volts are computed for: 0..3, see AD_RANGES."""
        return self._ad_range

    @ad_range.setter
    def ad_range(self, value: int) -> None:
        self._ad_range = _checks.integer(value, "AD range", 0, 3)

    @property
    def ad_offset_binary(self) -> bool:
        """Whether the AD board delivers offset binary codes."""
        return self._ad_offset_binary

    @ad_offset_binary.setter
    def ad_offset_binary(self, value: bool) -> None:
        self._ad_offset_binary = bool(_checks.integer(value, "AD offset binary", 0, 1))

    @property
    def address(self) -> str:
        return self._address

    @property
    def port(self) -> int:
        return self._port

    @property
    def termination(self) -> bytes:
        return self._termination

    @property
    def encoding(self) -> str:
        return self._encoding

    def __repr__(self) -> str:
        return (f"Board({self._address!r}, port={self._port}, termination={self._termination!r},"
                f" timeout={self._timeout})")

    # ---- text commands ----------------------------------------------------

    def write(self, command: Command) -> None:
        """Sends the command and its termination; reads nothing."""
        data = self._command(command)
        with session(self._port, timeout=self._timeout) as lib:
            check(lib.En_SendStr(self._address_bytes, data, len(data)), f"write {data!r}")

    @overload
    def query(self, command: str, *, max_length: int = TEXT_REPLY_LIMIT) -> str: ...

    @overload
    def query(self, command: Union[bytes, bytearray, memoryview], *, max_length: int = TEXT_REPLY_LIMIT) -> bytes: ...

    def query(self, command: Command, *, max_length: int = TEXT_REPLY_LIMIT) -> Union[str, bytes]:
        """Sends the command and its termination and returns the reply's text:
        the reply without its line end, which is the termination's last byte
        and, when that is LF, one CR before it (the rule of ``tolvex query``);
        str for a str command, bytes for a bytes command."""
        data = self._command(command)
        reply, filled = self._exchange(data, max_length, block=False)
        if filled and not reply.endswith(self._termination[-1:]):
            raise bad_reply(f"the reply to {data!r} is longer than max_length {max_length}")
        reply = self._strip_line_end(reply)
        return self._decode(reply, data) if isinstance(command, str) else reply

    def query_block(self, command: Command, *, max_length: int = BLOCK_REPLY_LIMIT) -> bytes:
        """Sends the command and returns the body of the block that the board
        answers with: "#", digit count, length digits and that many bytes, or
        "#0" and a body up to the line end (the header by the library's rule,
        Tvx_ParseBlockHeader)."""
        data = self._command(command)
        reply, filled = self._exchange(data, max_length, block=True)
        header, body_length = ctypes.c_int(), ctypes.c_int()
        with session(open_library=False) as lib:
            parsed = lib.Tvx_ParseBlockHeader(reply, len(reply), ctypes.byref(header), ctypes.byref(body_length)) == 0
        if not parsed:
            raise bad_reply(f"the reply to {data!r} is not a block (#, digit count, length): {reply[:40]!r}")
        if body_length.value < 0:
            # Indefinite length ("#0"): the body runs to the line end.
            if filled and not reply.endswith(self._termination[-1:]):
                raise bad_reply(f"the block answering {data!r} is longer than max_length {max_length}")
            return self._strip_line_end(reply[header.value :])
        length = body_length.value
        body = reply[header.value : header.value + length]
        if len(body) < length:
            raise bad_reply(
                f"the block answering {data!r} holds {length} bytes, {len(body)} arrived"
                f" (max_length {max_length})"
            )
        return body

    # ---- digital I/O and firmware ----------------------------------------

    def set_digital_output(self, value: int) -> None:
        """Sets the digital output (0 or 1)."""
        value = _checks.integer(value, "digital output", 0, 1)
        self._call(lambda lib, a: lib.Kv_IO_Set_Do(a, value), "setting the digital output")

    def read_digital_output(self) -> int:
        """The digital output state byte, 0..255."""
        return self._call(lambda lib, a: lib.Kv_IO_Get_Do(a), "reading the digital output")

    def read_digital_input(self) -> int:
        """The digital input state byte, 0..255."""
        return self._call(lambda lib, a: lib.Kv_IO_Get_Di(a), "reading the digital input")

    def firmware_version(self) -> str:
        """The board's firmware version text, trailing blanks removed."""
        text = ctypes.create_string_buffer(32)
        self._call(lambda lib, a: lib.Kv_Get_Firm_Version(a, text, len(text)), "reading the firmware version")
        return self._decode(text.value, b"v\r").rstrip(" \r")

    # ---- AD converter -----------------------------------------------------

    def set_ad_offset_binary(self, enabled: bool) -> None:
        """Readings in offset binary (0..65535) instead of signed values."""
        value = _checks.integer(enabled, "AD offset binary", 0, 1)
        self._call(lambda lib, a: lib.Kv_Ranu_AD_Set_OffsetBinary(a, value), "setting AD offset binary")
        self.ad_offset_binary = bool(value)

    def set_ad_range(self, ad_range: int) -> None:
        """0: +-10 V, 1: +-5 V, 2: 0..10 V, 3: 0..5 V."""
        value = _checks.integer(ad_range, "AD range", 0, 3)
        self._call(lambda lib, a: lib.Kv_Ranu_AD_Set_Range(a, value), "setting the AD range")
        self.ad_range = value

    def set_ad_scan_speed(self, speed: int) -> None:
        value = _checks.integer(speed, "AD scan speed", 0, 255)
        self._call(lambda lib, a: lib.Kv_Ranu_AD_Set_ScanSpeed(a, value), "setting the AD scan speed")

    def set_ad_channel_interval(self, interval: int) -> None:
        value = _checks.integer(interval, "AD channel interval", 1, 255)
        self._call(lambda lib, a: lib.Kv_Ranu_AD_Set_ChannelInterval(a, value), "setting the AD channel interval")

    def set_ad_samples(self, samples: int) -> None:
        """Number of samples averaged into each reading, 1..255."""
        value = _checks.integer(samples, "AD samples", 1, 255)
        self._call(lambda lib, a: lib.Kv_Ranu_AD_Set_NumOfSampling(a, value), "setting the AD samples")

    def set_ad_cyclic(self, first: int, second: int) -> None:
        """The cyclic setting, two digits 0..15."""
        high = _checks.integer(first, "first cyclic digit", 0, 15)
        low = _checks.integer(second, "second cyclic digit", 0, 15)
        self._call(lambda lib, a: lib.Kv_Ranu_AD_Set_Cyclic(a, high, low), "setting the AD cyclic setting")

    def ad_cyclic(self) -> Tuple[int, int]:
        """The board's two cyclic digits."""
        first, second = ctypes.c_ushort(), ctypes.c_ushort()
        self._call(
            lambda lib, a: lib.Kv_Ranu_AD_Get_Cyclic(a, ctypes.byref(first), ctypes.byref(second)),
            "reading the AD cyclic setting",
        )
        return first.value, second.value

    def read_ad_raw(self, channel: int) -> int:
        """One channel (1..8) as the board's code: -32768..32767, or 0..65535
        in offset binary."""
        channel = _checks.integer(channel, "AD channel", 1, 8)
        word = ctypes.c_ushort()
        self._call(lambda lib, a: lib.Kv_Ranu_AD_Get(a, channel, ctypes.byref(word)), "reading AD")
        return self._ad_code(word.value)

    def read_ad_raw_channels(self, count: int = 8) -> List[int]:
        """Channels 1..count as codes, channel 1 first."""
        count = _checks.integer(count, "AD channel count", 1, 8)
        words = (ctypes.c_ushort * 8)()
        self._call(lambda lib, a: lib.Kv_Ranu_AD_Get_MultiChannel(a, count, words), "reading AD")
        return [self._ad_code(word) for word in words[:count]]

    def read_ad(self, channel: int) -> float:
        """One channel (1..8) in volts, through ``ad_range``."""
        return self.ad_volts(self.read_ad_raw(channel))

    def read_ad_channels(self, count: int = 8) -> List[float]:
        """Channels 1..count in volts, channel 1 first."""
        return [self.ad_volts(code) for code in self.read_ad_raw_channels(count)]

    def ad_volts(self, code: int) -> float:
        """A code of ``read_ad_raw`` in volts under ``ad_range`` and
        ``ad_offset_binary``, by the library's rule (Tvx_AdCodeToVolts)."""
        volts = ctypes.c_double()
        code = _checks.integer(code, "AD code", -(2**31), 2**31 - 1)
        with session(open_library=False) as lib:
            check(lib.Tvx_AdCodeToVolts(code, int(self.ad_offset_binary), self.ad_range, ctypes.byref(volts)),
                  f"AD code {code} in volts")
        return volts.value

    def _ad_code(self, word: int) -> int:
        if self.ad_offset_binary:
            return word
        return word - 65536 if word >= 32768 else word

    # ---- DA converter -----------------------------------------------------

    def set_da(self, channel: int, value: int) -> None:
        """Sets one output (channel 1..4) to value -2048..4095 (a negative
        value is its 12-bit two's complement code)."""
        channel = _checks.integer(channel, "DA channel", 1, 4)
        value = _checks.integer(value, "DA value", -2048, 4095)
        self._call(lambda lib, a: lib.Kv_Delo_DA_Set(a, channel, value), "setting DA")

    def set_da_channels(self, values: Sequence[int]) -> None:
        """Sets channels 1..len(values) (1 to 4 values, each -2048..4095);
        the other channels keep their outputs."""
        if isinstance(values, (str, bytes)) or not 1 <= len(values) <= 4:
            raise bad_argument("DA values: a sequence of 1 to 4 ints")
        checked = [_checks.integer(v, f"DA value {i + 1}", -2048, 4095) for i, v in enumerate(values)]
        words = (ctypes.c_short * 4)(*checked)
        self._call(lambda lib, a: lib.Kv_Delo_DA_Set_MultiChannel(a, len(checked), words), "setting DA")

    def read_da(self, channel: int) -> int:
        """The output code of one channel (1..4), 0..4095."""
        channel = _checks.integer(channel, "DA channel", 1, 4)
        word = ctypes.c_ushort()
        self._call(lambda lib, a: lib.Kv_Delo_DA_Get(a, channel, ctypes.byref(word)), "reading DA")
        return word.value

    def read_da_channels(self, count: int = 4) -> List[int]:
        """The output codes of channels 1..count."""
        count = _checks.integer(count, "DA channel count", 1, 4)
        words = (ctypes.c_ushort * 4)()
        self._call(lambda lib, a: lib.Kv_Delo_DA_Get_MultiChannel(a, count, words), "reading DA")
        return list(words[:count])

    def set_da_offset_binary(self, enabled: bool) -> None:
        value = _checks.integer(enabled, "DA offset binary", 0, 1)
        self._call(lambda lib, a: lib.Kv_Delo_DA_Set_OffsetBinary(a, value), "setting DA offset binary")

    # ---- helpers -----------------------------------------------------------

    def _call(self, function: Callable[[Library, bytes], Any], what: str) -> int:
        with session(self._port, timeout=self._timeout) as lib:
            return check(int(function(lib, self._address_bytes)), f"{what} at {self._address}:{self._port}")

    def _command(self, command: Any) -> bytes:
        return _checks.to_bytes(command, "command", self._encoding) + self._termination

    def _exchange(self, data: bytes, max_length: Any, block: bool) -> Tuple[bytes, bool]:
        size = _checks.integer(max_length, "max_length", 1, _MAX_REPLY_LIMIT)
        length = ctypes.c_int(size)
        delimiter = self._termination[-1]
        with session(self._port, timeout=self._timeout) as lib:
            if block:
                buffer: Any = (ctypes.c_ubyte * size)()
                rc = lib.En_SendRecvBytes(self._address_bytes, data, len(data), buffer, ctypes.byref(length), delimiter)
            else:
                buffer = ctypes.create_string_buffer(size)
                rc = lib.En_SendRecvStr(self._address_bytes, data, len(data), buffer, ctypes.byref(length), delimiter)
            check(rc, f"query {data!r} at {self._address}:{self._port}")
        count = length.value
        return ctypes.string_at(buffer, count), count >= size

    def _strip_line_end(self, reply: bytes) -> bytes:
        # The rule of docs/replies.md, checked by tests/support/reply_endings.tsv.
        delimiter = self._termination[-1:]
        if not reply.endswith(delimiter):
            return reply
        reply = reply[:-1]
        if delimiter == b"\n" and reply.endswith(b"\r"):
            reply = reply[:-1]
        return reply

    def _decode(self, reply: bytes, command: bytes) -> str:
        try:
            return reply.decode(self._encoding, errors="strict")
        except UnicodeDecodeError as error:
            raise bad_reply(f"the reply to {command!r} is not {self._encoding} text: {reply[:40]!r}") from error
