"""Argument checks made before anything reaches the library."""
from __future__ import annotations

import ipaddress
import re
from typing import Any, Union

from .errors import bad_argument

_ADDRESS = re.compile(r"[0-9A-F.]{1,16}")
_MAC = re.compile(r"[0-9A-F]{2}([-:])[0-9A-F]{2}(\1[0-9A-F]{2}){4}")

Command = Union[str, bytes, bytearray, memoryview]


def integer(value: Any, what: str, low: int, high: int) -> int:
    """An int (bool included) within low..high."""
    if not isinstance(value, int):
        raise bad_argument(f"{what} must be an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise bad_argument(f"{what} must be {low}..{high}, not {value}")
    return int(value)


def device_address(address: Any) -> bytes:
    """A dotted IPv4 address or a host name of "0"-"9", "A"-"F" and ".", 1 to 16 characters."""
    if not isinstance(address, str):
        raise bad_argument(f"the address must be a str, not {type(address).__name__}")
    if not _ADDRESS.fullmatch(address):
        raise bad_argument(
            f"address {address!r}: 1 to 16 characters of 0-9, upper-case A-F and '.'"
        )
    return address.encode("ascii")


def mac_address(mac: Any) -> bytes:
    """Six pairs of hexadecimal digits joined by five "-" or five ":"; either case."""
    if not isinstance(mac, str):
        raise bad_argument(f"the MAC address must be a str, not {type(mac).__name__}")
    upper = mac.upper()
    if not upper.isascii() or not _MAC.fullmatch(upper):
        raise bad_argument(f"MAC address {mac!r}: six hex pairs joined by '-' or ':', e.g. 02-10-20-30-40-01")
    return upper.encode("ascii")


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
