"""Exceptions for the library's result codes.

Every failing call raises a TolvexError carrying the result code, its constant
name and its messages, all from the library (Tvx_ResultName and
Tvx_ResultMessage): ``str(error)`` and ``error.message`` in English, the test
panel's Japanese text as ``error.panel_message``. The subclass tells the
family; each family also derives from the matching built-in exception, so
``except TimeoutError`` or ``except ValueError`` work as expected.
"""
from __future__ import annotations

import ctypes
from typing import Any, Callable, Dict, Tuple, Type

ERR_UNEXPECTEDREADLENGTH = -310
ERR_ILLEGAL_INPUT_PARAMETER = -1005
ERR_NODEVICEWITHMAC = -1008

# The texts of a code the library does not know (it has none for it).
UNDEFINED_TEXT = "undefined error"
UNDEFINED_PANEL_MESSAGE = "：未定義エラー"

_known: Dict[int, Tuple[str, str, str]] = {}


def _library_text(call: Callable[[Any, int], int]) -> str:
    buffer = ctypes.create_string_buffer(256)
    length = call(buffer, len(buffer))
    return buffer.raw[:length].decode("utf-8") if length >= 0 else ""


def describe(code: int) -> Tuple[str, str, str]:
    """Name, English message and the panel's message of a result code, as the
    library gives them; "code N" and the texts for undefined errors for a code
    it does not know, or when it cannot be loaded."""
    if code in _known:
        return _known[code]
    from ._native import library  # the native layer imports this module

    try:
        lib = library()
    except LibraryNotFoundError:
        return f"code {code}", UNDEFINED_TEXT, UNDEFINED_PANEL_MESSAGE
    texts = (
        _library_text(lambda b, n: int(lib.Tvx_ResultName(code, b, n))) or f"code {code}",
        _library_text(lambda b, n: int(lib.Tvx_ResultMessage(code, 1, b, n))) or UNDEFINED_TEXT,
        _library_text(lambda b, n: int(lib.Tvx_ResultMessage(code, 0, b, n))) or UNDEFINED_PANEL_MESSAGE,
    )
    _known[code] = texts
    return texts


class TolvexError(Exception):
    """A call failed with a negative result code."""

    def __init__(self, code: int, detail: str = "") -> None:
        self.code: int = code
        self.name: str
        self.message: str  # English
        self.panel_message: str  # the test panel's Japanese text
        self.name, self.message, self.panel_message = describe(code)
        self.detail: str = detail
        text = f"{code} {self.name} {self.message}"
        super().__init__(f"{text}: {detail}" if detail else text)

    def __reduce__(self):  # type: ignore[no-untyped-def]
        return (self.__class__, (self.code, self.detail))


class TolvexTimeoutError(TolvexError, TimeoutError):
    """No connection or no further reply byte within the time limit."""


class TolvexConnectionError(TolvexError, ConnectionError):
    """The library could not open, connect, send, read or release."""


class BoardRefusedError(TolvexError):
    """The board answered the command with "N"."""


class BadReplyError(TolvexError):
    """The board's reply was too long, too short or could not be read."""


class BadArgumentError(TolvexError, ValueError):
    """An argument was refused; nothing was sent."""


class DeviceNotFoundError(TolvexError, LookupError):
    """No network module with the MAC address answered."""


class LibraryNotFoundError(OSError):
    """The Tolvex library could not be found or loaded."""


_TIMEOUT = {-101, -301, -504}
_REFUSED = {-1009}
_BAD_REPLY = {-310, -314, -1001, -1002}
_BAD_ARGUMENT = {-1003, -1004, -1005, -1007}
_NOT_FOUND = {-1008}


def error_class(code: int) -> Type[TolvexError]:
    """The exception class that stands for a negative result code."""
    if code in _TIMEOUT:
        return TolvexTimeoutError
    if code in _REFUSED:
        return BoardRefusedError
    if code in _BAD_REPLY:
        return BadReplyError
    if code in _BAD_ARGUMENT:
        return BadArgumentError
    if code in _NOT_FOUND:
        return DeviceNotFoundError
    # Open (-10..-15), connect (-100..-108), send (-200, -201), read
    # (-300..-304), release (-400), datagrams (-500..-513), state (-1006).
    if -15 <= code <= -10 or -600 < code <= -100 or code == -1006:
        return TolvexConnectionError
    return TolvexError


def error_for(code: int, detail: str = "") -> TolvexError:
    return error_class(code)(code, detail)


def check(code: int, what: str) -> int:
    """Returns a non-negative result; raises the error of a negative one."""
    if code < 0:
        raise error_for(code, what)
    return code


def bad_argument(detail: str) -> BadArgumentError:
    return BadArgumentError(ERR_ILLEGAL_INPUT_PARAMETER, detail)


def bad_reply(detail: str) -> BadReplyError:
    return BadReplyError(ERR_UNEXPECTEDREADLENGTH, detail)
