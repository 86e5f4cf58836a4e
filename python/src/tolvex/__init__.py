"""Python access to Tolvex boards: the Tolvex shared library over ctypes.

    import tolvex
    board = tolvex.Board("192.168.16.100")
    print(board.query(":INPUT? BYTE0"))

Calls are one at a time across threads (the library's state is
process-wide); the library is opened on first use and closed at exit.
"""
from ._native import library_source, use_library
from .board import AD_RANGES, Board
from .errors import (
    BadArgumentError,
    BadReplyError,
    BoardRefusedError,
    DeviceNotFoundError,
    LibraryNotFoundError,
    TolvexConnectionError,
    TolvexError,
    TolvexTimeoutError,
    error_class,
)
from .module import (
    PinReading,
    assign_ip,
    find_ip,
    library_version,
    pin_exchange,
    pin_input,
    pin_output,
    pin_output_raw,
)
from .tracing import trace

# The library's version (VERSION, 3.97.F.02) in numbers, the revision letter as a base-36 digit.
__version__ = "3.97.15.2"

__all__ = [
    "AD_RANGES",
    "BadArgumentError",
    "BadReplyError",
    "Board",
    "BoardRefusedError",
    "DeviceNotFoundError",
    "LibraryNotFoundError",
    "PinReading",
    "TolvexConnectionError",
    "TolvexError",
    "TolvexTimeoutError",
    "assign_ip",
    "error_class",
    "find_ip",
    "library_source",
    "library_version",
    "pin_exchange",
    "pin_input",
    "pin_output",
    "pin_output_raw",
    "trace",
    "use_library",
]
