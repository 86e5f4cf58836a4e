"""The library's call trace: one line per call in a file, switched on from here
(or, for a program that cannot be changed, by TOLVEX_TRACE in its environment)."""
from __future__ import annotations

import os
import sys
from typing import Optional, Union

from ._native import session
from .errors import TolvexError

PathLike = Union[str, "os.PathLike[str]"]


def _path_bytes(path: PathLike) -> bytes:
    # The library takes the path in the system's code page on Windows.
    text = os.fspath(path)
    encoded = text.encode("mbcs") if sys.platform == "win32" else os.fsencode(text)
    if b"\0" in encoded:
        raise ValueError("a trace path cannot hold a NUL character")
    return encoded


def trace(path: Optional[PathLike]) -> None:
    """From now on every call of the library appends one line to the file
    ``path`` (created when missing): time, process and thread, the call and
    its arguments, the result, the duration, the bytes sent and received.
    ``None`` or ``""`` switches the trace off. Raises TolvexError when the
    file cannot be opened or written; the trace is off then."""
    target = b"" if path is None else _path_bytes(path)
    with session(open_library=False) as lib:
        code = lib.Tvx_SetTrace(target)
    if code < 0:
        raise TolvexError(code, f"cannot trace to {os.fspath(path) if path is not None else ''}")
