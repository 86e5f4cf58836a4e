"""The package's table of exports is the library's: the 39 legacy names and the
extension API's, on both systems."""
from __future__ import annotations

import re
import shutil
import subprocess

import pytest

from tolvex import _native

from conftest import SOURCE_DIR


def def_file_entries():
    text = (SOURCE_DIR / "library" / "Tolvex.def").read_text()
    return re.findall(r"^\s+(\S+) = (\S+)$", text, re.MULTILINE)


def test_windows_names_are_the_export_table() -> None:
    entries = def_file_entries()
    assert len(entries) > 39
    assert [name for name, _ in entries[:39]] == [name for name, _ in _native.EXPORTS[:39]]
    assert all(name.startswith("Tvx_") for name, _ in entries[39:])
    assert [name for name, _ in _native.EXPORTS] == [exported for exported, _ in entries]


def test_argument_bytes_match_the_decoration() -> None:
    # Every argument is 4 bytes on i686; the "@N" of the name (or of the
    # symbol it maps to, for the undecorated En_ names) counts them.
    symbols = dict(def_file_entries())
    for name, argtypes in _native.EXPORTS:
        decorated = name if "@" in name else symbols[name]
        assert int(decorated.rsplit("@", 1)[1]) == 4 * len(argtypes), name


def test_linux_names_are_the_shared_objects(library_path) -> None:
    if shutil.which("nm") is None:
        pytest.skip("nm (binutils) is not installed")
    listing = subprocess.run(["nm", "-D", "--defined-only", str(library_path)], capture_output=True, text=True,
                             check=True).stdout
    exported = sorted(line.split()[-1] for line in listing.splitlines() if line.split()[1:2] == ["T"])
    assert exported == sorted(_native.plain_name(name) for name, _ in _native.EXPORTS)
    assert _native.plain_name("_Kv_IO_Set_Do@8") == "Kv_IO_Set_Do"
    assert _native.plain_name("En_SendStr") == "En_SendStr"


def test_windows_binding_uses_the_decorated_names(monkeypatch, tmp_path) -> None:
    # GetProcAddress finds the decorated names; the package calls them by their plain ones.
    class Handle:
        def __init__(self) -> None:
            self.asked = []

        def __getitem__(self, name):
            self.asked.append(name)
            return type("Function", (), {})()

    monkeypatch.setattr(_native, "_WINDOWS", True)
    handle = Handle()
    lib = _native.Library(handle, "Tolvex.dll")
    assert handle.asked == [exported for exported, _ in def_file_entries()]
    assert lib.Kv_IO_Set_Do.argtypes == dict(_native.EXPORTS)["_Kv_IO_Set_Do@8"]
    assert lib.En_SendRecvStr is not None and lib.Gpio_InOuts is not None
    assert _native.library_file_names() == ["Tolvex.dll"]
    subfolder = "x64" if _native.interpreter_bits() == 64 else "x86"
    assert _native.package_candidates(tmp_path) == [tmp_path / "Tolvex.dll", tmp_path / subfolder / "Tolvex.dll"]
