"""Python access to Tolvex boards: the Tolvex shared library over ctypes.

    import tolvex
    board = tolvex.Board("192.168.16.100")
    print(board.query(":INPUT? BYTE0"))

Calls are one at a time across threads (the library's state is
process-wide); the library is opened on first use, again before every
discovery, scan and address assignment (the PC's adapters as they are then)
and by reopen(), and closed at exit.
"""
from ._native import library_source, reopen, use_library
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
    ScannedModule,
    assign_ip,
    find_ip,
    library_version,
    pin_exchange,
    pin_input,
    pin_output,
    pin_output_raw,
    scan,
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
    "ScannedModule",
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
    "reopen",
    "scan",
    "trace",
    "use_library",
]
