"""Finding, loading, opening and calling the Tolvex shared library.

The library runs one call at a time under its own lock, but its port setting
and its time limit are process-wide, so every call goes through session(),
which holds one lock for the whole call (the settings and the call that uses
them), opens the library on first use and gives it the caller's board port and
time limit before the call.

When the package opens the library: at the first call that needs it; again at
the next call after an open that failed (no network adapter yet, say); again
before every discovery, scan and address assignment, which search the PC's
adapters as they are then (an adapter that came up since, such as a USB
Ethernet adapter or a VPN, is searched too); and whenever reopen() is called.
"""
from __future__ import annotations

import atexit
import ctypes
import os
import struct
import sys
import threading
from contextlib import contextmanager
from pathlib import Path
from typing import Any, Dict, Iterator, List, Mapping, Optional, Sequence, Tuple, Union

from .errors import LibraryNotFoundError, check

PathLike = Union[str, "os.PathLike[str]"]

_int = ctypes.c_int
_text = ctypes.c_char_p
_chars = ctypes.POINTER(ctypes.c_char)
_bytes = ctypes.POINTER(ctypes.c_ubyte)
_int_out = ctypes.POINTER(ctypes.c_int)
_words = ctypes.POINTER(ctypes.c_ushort)
_shorts = ctypes.POINTER(ctypes.c_short)
_double_out = ctypes.POINTER(ctypes.c_double)


class TvxModule(ctypes.Structure):
    """One module of Tvx_Scan: MAC, the reply's source and its network's broadcast address."""

    _pack_ = 1
    _fields_ = [("mac", ctypes.c_ubyte * 6), ("address", ctypes.c_char * 16), ("broadcast", ctypes.c_char * 16)]


# The 39 legacy exports and the extension API's: Windows export name and
# argument types (every result is an int). On ELF and Mach-O platforms a
# decorated name loses its leading "_" and its "@N"; the En_ and Tvx_ names
# are the same everywhere.
EXPORTS: Tuple[Tuple[str, Tuple[Any, ...]], ...] = (
    ("En_Open", ()),
    ("En_Close", ()),
    ("En_Set_PortNo", (_int,)),
    ("En_Get_PortNo", ()),
    ("En_Get_Dll_Version", (_chars, _int_out)),
    ("En_SendStr", (_text, _text, _int)),
    ("En_SendRecvStr", (_text, _text, _int, _chars, _int_out, _int)),
    ("En_SendRecvBytes", (_text, _text, _int, _bytes, _int_out, _int)),
    ("En_Get_IPAddress", (_text, _chars, _int_out)),
    ("En_Set_IPAddress", (_text, _text, _int)),
    ("_Kv_Open@0", ()),
    ("_Kv_Close@0", ()),
    ("_Kv_Set_PortNo@4", (_int,)),
    ("_Kv_Get_PortNo@0", ()),
    ("_Kv_Get_DllVersion@8", (_chars, _int_out)),
    ("_Kv_Get_Dll_Version@8", (_chars, _int)),
    ("_Kv_Set_IPAddress@12", (_text, _text, _int)),
    ("_Kv_IO_Set_Do@8", (_text, _int)),
    ("_Kv_IO_Get_Do@4", (_text,)),
    ("_Kv_IO_Get_Di@4", (_text,)),
    ("_Kv_Get_Firm_Version@12", (_text, _chars, _int)),
    ("_Kv_Ranu_AD_Set_OffsetBinary@8", (_text, _int)),
    ("_Kv_Ranu_AD_Set_Range@8", (_text, _int)),
    ("_Kv_Ranu_AD_Set_ScanSpeed@8", (_text, _int)),
    ("_Kv_Ranu_AD_Set_ChannelInterval@8", (_text, _int)),
    ("_Kv_Ranu_AD_Set_NumOfSampling@8", (_text, _int)),
    ("_Kv_Ranu_AD_Set_Cyclic@12", (_text, _int, _int)),
    ("_Kv_Ranu_AD_Get_Cyclic@12", (_text, _words, _words)),
    ("_Kv_Ranu_AD_Get@12", (_text, _int, _words)),
    ("_Kv_Ranu_AD_Get_MultiChannel@12", (_text, _int, _words)),
    ("_Kv_Delo_DA_Set@12", (_text, _int, _int)),
    ("_Kv_Delo_DA_Set_MultiChannel@12", (_text, _int, _shorts)),
    ("_Kv_Delo_DA_Get@12", (_text, _int, _words)),
    ("_Kv_Delo_DA_Get_MultiChannel@12", (_text, _int, _words)),
    ("_Kv_Delo_DA_Set_OffsetBinary@8", (_text, _int)),
    ("_Gpio_InOuts@16", (_text, _int, _bytes, _shorts)),
    ("_Kv_Output@8", (_text, _int)),
    ("_Kv_InOut@16", (_text, _int, _int_out, _int_out)),
    ("_Kv_Input@12", (_text, _int_out, _int_out)),
    ("Tvx_SetIoTimeout", (_int,)),
    ("Tvx_GetIoTimeout", ()),
    ("Tvx_Scan", (_int, ctypes.POINTER(TvxModule), _int, _int_out)),
    ("Tvx_ResultName", (_int, _chars, _int)),
    ("Tvx_ResultMessage", (_int, _int, _chars, _int)),
    ("Tvx_ParseBlockHeader", (_text, _int, _int_out, _int_out)),
    ("Tvx_CheckAddress", (_text,)),
    ("Tvx_ParseMac", (_text, _bytes)),
    ("Tvx_AdCodeToVolts", (_int, _int, _int, _double_out)),
    ("Tvx_GetVersion", (_int_out, _int_out, _int_out, _int_out)),
    ("Tvx_AdStatus", (_text, _int_out)),
    ("Tvx_AdReadAll", (_text, _int_out, _int_out)),
    ("Tvx_SetTrace", (_text,)),
)

_WINDOWS = sys.platform == "win32"


def plain_name(export: str) -> str:
    """_Kv_IO_Set_Do@8 -> Kv_IO_Set_Do; En_ names stay as they are."""
    if export.startswith("_"):
        return export[1:].split("@", 1)[0]
    return export


def interpreter_bits() -> int:
    return struct.calcsize("P") * 8


def binary_bits(path: Path) -> Optional[int]:
    """32 or 64 for an ELF or PE file, None when the header says neither."""
    try:
        with open(path, "rb") as f:
            head = f.read(64)
            if head[:4] == b"\x7fELF" and len(head) > 4:
                return {1: 32, 2: 64}.get(head[4])
            if head[:2] == b"MZ" and len(head) >= 64:
                (offset,) = struct.unpack_from("<I", head, 0x3C)
                f.seek(offset)
                pe = f.read(6)
                if pe[:4] == b"PE\0\0" and len(pe) == 6:
                    (machine,) = struct.unpack_from("<H", pe, 4)
                    return {0x14C: 32, 0x8664: 64, 0xAA64: 64, 0x1C4: 32}.get(machine)
    except OSError:
        return None
    return None


# The library's major version: its SONAME is libTolvex.so.3, which is what a
# runtime package installs; libTolvex.so comes with the development files.
SONAME_MAJOR = 3


def library_file_names() -> List[str]:
    if _WINDOWS:
        return ["Tolvex.dll"]
    if sys.platform == "darwin":
        return [f"libTolvex.{SONAME_MAJOR}.dylib", "libTolvex.dylib"]
    return [f"libTolvex.so.{SONAME_MAJOR}", "libTolvex.so"]


def package_candidates(folder: Path) -> List[Path]:
    """The library files looked for in the package's own folder."""
    found = [folder / name for name in library_file_names()]
    if _WINDOWS:
        found.append(folder / ("x64" if interpreter_bits() == 64 else "x86") / "Tolvex.dll")
    return found


class Library:
    """One loaded library file with its exports bound, by their plain names."""

    def __init__(self, handle: ctypes.CDLL, source: str) -> None:
        self.source = source
        self._functions: Dict[str, Any] = {}
        missing = []
        for export, argtypes in EXPORTS:
            name = export if _WINDOWS else plain_name(export)
            try:
                function = handle[name]
            except AttributeError:
                missing.append(name)
                continue
            function.argtypes = argtypes
            function.restype = ctypes.c_int
            self._functions[plain_name(export)] = function
        if missing:
            raise OSError(f"not the Tolvex library: it lacks {', '.join(missing)}")

    def __getattr__(self, name: str) -> Any:
        try:
            return self.__dict__["_functions"][name]
        except KeyError:
            raise AttributeError(name) from None


def _load_file(target: str) -> Library:
    handle = ctypes.WinDLL(target) if _WINDOWS else ctypes.CDLL(target)  # type: ignore[attr-defined]
    return Library(handle, target)


def find_library(
    explicit: Optional[PathLike] = None,
    environ: Mapping[str, str] = os.environ,
    package_dir: Path = Path(__file__).resolve().parent,
    system_names: Optional[Sequence[str]] = None,
) -> Library:
    """Loads the library: the explicit path if given, else TOLVEX_LIBRARY if set
    (each of these alone), else the package's own folder, then the system's
    search. Raises LibraryNotFoundError naming everything that was tried."""
    tried: List[str] = []
    bits = interpreter_bits()
    files: List[Tuple[str, Path]] = []
    names: Sequence[str] = []
    if explicit is not None:
        files = [("given path", Path(explicit))]
    elif environ.get("TOLVEX_LIBRARY"):
        files = [("TOLVEX_LIBRARY", Path(environ["TOLVEX_LIBRARY"]))]
    else:
        files = [("package folder", path) for path in package_candidates(package_dir)]
        names = library_file_names() if system_names is None else system_names
    for origin, path in files:
        if not path.is_file():
            tried.append(f"{path} ({origin}): no such file")
            continue
        file_bits = binary_bits(path)
        if file_bits is not None and file_bits != bits:
            tried.append(f"{path} ({origin}): a {file_bits}-bit library, this Python is {bits}-bit")
            continue
        try:
            return _load_file(str(path))
        except OSError as error:
            tried.append(f"{path} ({origin}): {error}")
    for name in names:
        try:
            return _load_file(name)
        except OSError as error:
            # ERROR_BAD_EXE_FORMAT: the search found a DLL of the other bitness first.
            reason = f"the first one found is not {bits}-bit" if getattr(error, "winerror", None) == 193 else error
            tried.append(f"{name} (system search, {bits}-bit): {reason}")
    raise LibraryNotFoundError(
        "the Tolvex library was not found; tried:\n  "
        + "\n  ".join(tried)
        + "\nSet TOLVEX_LIBRARY to the library file or call tolvex.use_library(PATH)."
    )


class _State:
    def __init__(self) -> None:
        self.lock = threading.RLock()
        self.explicit: Optional[PathLike] = None
        self.library: Optional[Library] = None
        self.opened = False
        self.close_registered = False


_state = _State()


def use_library(path: PathLike) -> None:
    """Names the library file to load; call it before the first call."""
    with _state.lock:
        if _state.library is not None:
            if Path(_state.library.source) == Path(path):
                return
            raise RuntimeError(f"the Tolvex library is already loaded from {_state.library.source}")
        _state.explicit = path


def library() -> Library:
    """The loaded library (loading it on first use), not yet opened."""
    loaded = _state.library
    if loaded is not None:
        return loaded
    with _state.lock:
        if _state.library is None:
            _state.library = find_library(_state.explicit)
        return _state.library


def library_source() -> str:
    """The file or name the library was loaded from."""
    return library().source


# The library's own limit of every wait after each open, in ms.
DEFAULT_TIMEOUT_MS = 5000


def _open(lib: Library) -> None:
    """Opens the library, first closing it when it is open. Called with the lock held."""
    if _state.opened:
        lib.En_Close()
        _state.opened = False
    check(lib.En_Open(), "opening the library")
    _state.opened = True
    if not _state.close_registered:
        atexit.register(_close_at_exit)
        _state.close_registered = True


def reopen() -> None:
    """Opens the library again, so that it lists the PC's network adapters
    as they are now. Discovery, scans and address assignment do this
    themselves; other calls use the adapters of the last open."""
    with _state.lock:
        _open(library())


@contextmanager
def session(
    port: Optional[int] = None,
    open_library: bool = True,
    timeout: Optional[int] = None,
    fresh_adapters: bool = False,
) -> Iterator[Library]:
    """Holds the lock, opens the library once (again with fresh_adapters),
    and sets the board port and the time limit of every wait (ms)."""
    with _state.lock:
        lib = library()
        if open_library and (fresh_adapters or not _state.opened):
            _open(lib)
        if port is not None:
            check(lib.En_Set_PortNo(port), f"setting the board port {port}")
        if timeout is not None:
            check(lib.Tvx_SetIoTimeout(timeout), f"setting the time limit {timeout} ms")
        yield lib


def _close_at_exit() -> None:
    # A daemon thread may still be inside a call; its waits are bounded.
    if not _state.lock.acquire(timeout=30):
        return
    try:
        if _state.opened and _state.library is not None:
            _state.library.En_Close()
            _state.opened = False
    finally:
        _state.lock.release()
