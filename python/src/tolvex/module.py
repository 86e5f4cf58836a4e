"""The boards' network module: discovery by MAC, scans, address assignment,
the pin exchange."""
from __future__ import annotations

import ctypes
import warnings
from typing import List, NamedTuple

from . import _checks
from ._native import DEFAULT_TIMEOUT_MS, TvxModule, session
from .errors import ERR_NODEVICEWITHMAC, check

# Room for the modules of one scan.
SCAN_ROOM = 4096


class PinReading(NamedTuple):
    """What the serial device behind the module's pins gave back."""

    value: int  # 0..127
    status: int  # 0, 1, 7, 31 or 127


class ScannedModule(NamedTuple):
    """A module that answered a scan."""

    mac: str  # "02-5C-00-00-01-00"
    address: str  # where its answer came from
    broadcast: str  # the broadcast address of its network


def library_version() -> str:
    """The library's version text."""
    text = ctypes.create_string_buffer(64)
    length = ctypes.c_int(len(text))
    with session(open_library=False) as lib:
        check(lib.En_Get_Dll_Version(text, ctypes.byref(length)), "reading the library version")
    return text.raw[: length.value].decode("ascii")


def find_ip(mac: str, attempts: int = 1, *, timeout: int = DEFAULT_TIMEOUT_MS) -> str:
    """The IPv4 address of the module with this MAC ("02-10-20-30-40-01" or
    with ":"), asked on every local IPv4 network, each one query per attempt
    and network; ``timeout`` ms is the wait for an answer. A lost query or
    answer is made up for by ``attempts`` above 1: after no answer
    (DeviceNotFoundError) the question is asked again, at most ``attempts``
    times in all. DeviceNotFoundError when none answers. The library is
    opened again first, so the PC's adapters are those of now."""
    mac_text = _checks.mac_address(mac)
    attempts = _checks.integer(attempts, "attempts", 1, 100)
    timeout = _checks.io_timeout(timeout)
    text = ctypes.create_string_buffer(16)
    code = ERR_NODEVICEWITHMAC
    with session(timeout=timeout, fresh_adapters=True) as lib:
        for _ in range(attempts):
            length = ctypes.c_int(len(text))
            code = int(lib.En_Get_IPAddress(mac_text, text, ctypes.byref(length)))
            if code != ERR_NODEVICEWITHMAC:
                break
    check(code, f"finding {mac}" + (f" ({attempts} attempts)" if attempts > 1 else ""))
    return text.value.decode("ascii")


def scan(wait_ms: int = 2000, *, max_modules: int = SCAN_ROOM) -> List[ScannedModule]:
    """Every module that answers the discovery query within ``wait_ms`` (1 to
    600000), on every local network (one query each): (mac, address,
    broadcast) tuples, each MAC once, first answer first. More than
    ``max_modules`` are counted and warned about, not listed. The library is
    opened again first, so the PC's adapters are those of now."""
    wait_ms = _checks.integer(wait_ms, "wait_ms", -(2**31), 2**31 - 1)
    room = _checks.integer(max_modules, "max_modules", 0, 1 << 20)
    modules = (TvxModule * max(room, 1))()
    overflow = ctypes.c_int(0)
    with session(fresh_adapters=True) as lib:
        found = check(lib.Tvx_Scan(wait_ms, modules, room, ctypes.byref(overflow)), f"scanning for {wait_ms} ms")
    if overflow.value > 0:
        warnings.warn(f"{overflow.value} more modules answered than max_modules {room}", RuntimeWarning, stacklevel=2)
    return [
        ScannedModule("-".join(f"{byte:02X}" for byte in m.mac), m.address.decode("ascii"), m.broadcast.decode("ascii"))
        for m in modules[:found]
    ]


def assign_ip(mac: str, ip: str, bits: int = 8, *, timeout: int = DEFAULT_TIMEOUT_MS) -> None:
    """Gives the module with this MAC the address ``ip`` (on the PC's first
    network) with ``bits`` (0..32), through a neighbour entry and the
    module's setup exchange. The library is opened again first."""
    mac_text = _checks.mac_address(mac)
    ip_text = _checks.ipv4_address(ip)
    bits = _checks.integer(bits, "bits", 0, 32)
    timeout = _checks.io_timeout(timeout)
    with session(timeout=timeout, fresh_adapters=True) as lib:
        check(lib.En_Set_IPAddress(mac_text, ip_text, bits), f"assigning {ip} to {mac}")


def pin_output(address: str, value: int, *, timeout: int = DEFAULT_TIMEOUT_MS) -> None:
    """Clocks the 7 bits of ``value`` (0..127) out through the module's pins."""
    target = _checks.device_address(address)
    value = _checks.integer(value, "pin value", 0, 127)
    with session(timeout=_checks.io_timeout(timeout)) as lib:
        check(lib.Kv_Output(target, value), f"pin output at {address}")


def pin_output_raw(address: str, value: int, *, timeout: int = DEFAULT_TIMEOUT_MS) -> bytes:
    """As pin_output, and returns the module's 85 answer bytes."""
    target = _checks.device_address(address)
    value = _checks.integer(value, "pin value", 0, 127)
    answer = (ctypes.c_ubyte * 112)()
    count = ctypes.c_short(0)
    with session(timeout=_checks.io_timeout(timeout)) as lib:
        check(lib.Gpio_InOuts(target, value, answer, ctypes.byref(count)), f"pin output at {address}")
    return ctypes.string_at(answer, count.value)


def pin_exchange(address: str, value: int, *, timeout: int = DEFAULT_TIMEOUT_MS) -> PinReading:
    """Clocks ``value`` (0..127) out and reads the device's value and status."""
    target = _checks.device_address(address)
    value = _checks.integer(value, "pin value", 0, 127)
    read_value, read_status = ctypes.c_int(), ctypes.c_int()
    with session(timeout=_checks.io_timeout(timeout)) as lib:
        check(
            lib.Kv_InOut(target, value, ctypes.byref(read_value), ctypes.byref(read_status)),
            f"pin exchange at {address}",
        )
    return PinReading(read_value.value, read_status.value)


def pin_input(address: str, *, timeout: int = DEFAULT_TIMEOUT_MS) -> PinReading:
    """Reads the device's value and status, clocking out zeros."""
    target = _checks.device_address(address)
    read_value, read_status = ctypes.c_int(), ctypes.c_int()
    with session(timeout=_checks.io_timeout(timeout)) as lib:
        check(lib.Kv_Input(target, ctypes.byref(read_value), ctypes.byref(read_status)), f"pin input at {address}")
    return PinReading(read_value.value, read_status.value)
