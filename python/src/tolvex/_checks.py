"""Argument checks made before anything reaches the board. Where the library
has the rule (device addresses, MAC texts, time limits), the library decides."""
from __future__ import annotations

import ctypes
import ipaddress
from typing import Any, Union

from ._native import session
from .errors import bad_argument

Command = Union[str, bytes, bytearray, memoryview]


def integer(value: Any, what: str, low: int, high: int) -> int:
    """An int (bool included) within low..high."""
    if not isinstance(value, int):
        raise bad_argument(f"{what} must be an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise bad_argument(f"{what} must be {low}..{high}, not {value}")
    return int(value)


def _ascii_text(value: Any, what: str) -> bytes:
    if not isinstance(value, str):
        raise bad_argument(f"the {what} must be a str, not {type(value).__name__}")
    if not value.isascii() or "\0" in value:
        raise bad_argument(f"{what} {value!r}: ASCII text without NUL")
    return value.encode("ascii")


def device_address(address: Any) -> bytes:
    """A device address as the board exports take it (Tvx_CheckAddress): 1 to
    16 characters of "0"-"9", "A"-"F" and ".", a dotted IPv4 address or a host
    name that resolves."""
    text = _ascii_text(address, "address")
    with session(open_library=False) as lib:
        valid = lib.Tvx_CheckAddress(text) == 0
    if not valid:
        raise bad_argument(
            f"address {address!r}: 1 to 16 characters of 0-9, upper-case A-F and '.',"
            " a dotted address or a host name that resolves"
        )
    return text


def mac_address(mac: Any) -> bytes:
    """Six pairs of hexadecimal digits joined by five "-" or five ":", either
    case; the library's parse (Tvx_ParseMac) of the upper-case text decides."""
    text = _ascii_text(mac, "MAC address").upper()
    parsed = (ctypes.c_ubyte * 6)()
    with session(open_library=False) as lib:
        valid = lib.Tvx_ParseMac(text, parsed) == 0
    if not valid:
        raise bad_argument(f"MAC address {mac!r}: six hex pairs joined by '-' or ':', e.g. 02-10-20-30-40-01")
    return text


def io_timeout(value: Any) -> int:
    """A limit of every wait in ms that the library takes (Tvx_SetIoTimeout,
    1 ms to 1 hour); the limit in force is left as it was."""
    milliseconds = integer(value, "timeout", -(2**31), 2**31 - 1)
    with session(open_library=False) as lib:
        before = lib.Tvx_GetIoTimeout()
        taken = lib.Tvx_SetIoTimeout(milliseconds) == 0
        lib.Tvx_SetIoTimeout(before)
    if not taken:
        raise bad_argument(f"timeout {milliseconds} ms: the library takes 1 to 3600000 ms")
    return milliseconds


def ipv4_address(text: Any) -> bytes:
    """An IPv4 address in plain dotted-decimal form (four parts, no leading zeros)."""
    if not isinstance(text, str):
        raise bad_argument(f"the IP address must be a str, not {type(text).__name__}")
    try:
        address = ipaddress.IPv4Address(text)
    except ValueError as error:
        raise bad_argument(f"IP address {text!r}: four decimal parts 0-255") from error
    if str(address) != text or address == ipaddress.IPv4Address("255.255.255.255"):
        raise bad_argument(f"IP address {text!r} cannot be given to a module")
    return text.encode("ascii")


def to_bytes(value: Any, what: str, encoding: str) -> bytes:
    """bytes as they are; str encoded strictly with the given encoding."""
    if isinstance(value, str):
        try:
            return value.encode(encoding, errors="strict")
        except UnicodeEncodeError as error:
            raise bad_argument(f"{what} {value!r} cannot be encoded as {encoding}") from error
        except LookupError as error:
            raise bad_argument(f"unknown encoding {encoding!r}") from error
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    raise bad_argument(f"{what} must be str or bytes, not {type(value).__name__}")
