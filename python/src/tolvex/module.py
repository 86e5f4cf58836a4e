"""The boards' network module: discovery by MAC, address assignment, pin exchange."""
from __future__ import annotations

import ctypes
from typing import NamedTuple

from . import _checks
from ._native import session
from .errors import check


class PinReading(NamedTuple):
    """What the serial device behind the module's pins gave back."""

    value: int  # 0..127
    status: int  # 0, 1, 7, 31 or 127


def library_version() -> str:
    """The library's version text."""
    text = ctypes.create_string_buffer(64)
    length = ctypes.c_int(len(text))
    with session(open_library=False) as lib:
        check(lib.En_Get_Dll_Version(text, ctypes.byref(length)), "reading the library version")
    return text.raw[: length.value].decode("ascii")


def find_ip(mac: str) -> str:
    """The IPv4 address of the module with this MAC ("02-10-20-30-40-01" or
    with ":"), asked on every local IPv4 network. DeviceNotFoundError when
    none answers."""
    mac_text = _checks.mac_address(mac)
    text = ctypes.create_string_buffer(16)
    length = ctypes.c_int(len(text))
    with session() as lib:
        check(lib.En_Get_IPAddress(mac_text, text, ctypes.byref(length)), f"finding {mac}")
    return text.value.decode("ascii")


def assign_ip(mac: str, ip: str, bits: int = 8) -> None:
    """Gives the module with this MAC the address ``ip`` (on the PC's first
    network) with ``bits`` (0..32), through a neighbour entry and the
    module's setup exchange."""
    mac_text = _checks.mac_address(mac)
    ip_text = _checks.ipv4_address(ip)
    bits = _checks.integer(bits, "bits", 0, 32)
    with session() as lib:
        check(lib.En_Set_IPAddress(mac_text, ip_text, bits), f"assigning {ip} to {mac}")


def pin_output(address: str, value: int) -> None:
    """Clocks the 7 bits of ``value`` (0..127) out through the module's pins."""
    target = _checks.device_address(address)
    value = _checks.integer(value, "pin value", 0, 127)
    with session() as lib:
        check(lib.Kv_Output(target, value), f"pin output at {address}")


def pin_output_raw(address: str, value: int) -> bytes:
    """As pin_output, and returns the module's 85 answer bytes."""
    target = _checks.device_address(address)
    value = _checks.integer(value, "pin value", 0, 127)
    answer = (ctypes.c_ubyte * 112)()
    count = ctypes.c_short(0)
    with session() as lib:
        check(lib.Gpio_InOuts(target, value, answer, ctypes.byref(count)), f"pin output at {address}")
    return ctypes.string_at(answer, count.value)


def pin_exchange(address: str, value: int) -> PinReading:
    """Clocks ``value`` (0..127) out and reads the device's value and status."""
    target = _checks.device_address(address)
    value = _checks.integer(value, "pin value", 0, 127)
    read_value, read_status = ctypes.c_int(), ctypes.c_int()
    with session() as lib:
        check(
            lib.Kv_InOut(target, value, ctypes.byref(read_value), ctypes.byref(read_status)),
            f"pin exchange at {address}",
        )
    return PinReading(read_value.value, read_status.value)


def pin_input(address: str) -> PinReading:
    """Reads the device's value and status, clocking out zeros."""
    target = _checks.device_address(address)
    read_value, read_status = ctypes.c_int(), ctypes.c_int()
    with session() as lib:
        check(lib.Kv_Input(target, ctypes.byref(read_value), ctypes.byref(read_status)), f"pin input at {address}")
    return PinReading(read_value.value, read_status.value)
