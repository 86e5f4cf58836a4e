"""Finding the library: explicit path, TOLVEX_LIBRARY, the package folder, the system's search."""
from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import tolvex
from tolvex import _native


def find(**kwargs):
    kwargs.setdefault("environ", {})
    return _native.find_library(**kwargs)


def test_explicit_path_and_variable_are_used_alone(library_path, tmp_path) -> None:
    assert find(explicit=library_path).source == str(library_path)
    assert find(environ={"TOLVEX_LIBRARY": str(library_path)}).source == str(library_path)
    missing = tmp_path / "nowhere" / "libTolvex.so"
    for kwargs in ({"explicit": missing, "environ": {"TOLVEX_LIBRARY": str(library_path)}},
                   {"environ": {"TOLVEX_LIBRARY": str(missing)}}):
        with pytest.raises(tolvex.LibraryNotFoundError) as info:
            find(package_dir=library_path.parent, **kwargs)
        assert str(missing) in str(info.value) and "no such file" in str(info.value)
        assert "system search" not in str(info.value)


def test_package_folder_comes_before_the_system(library_path, tmp_path) -> None:
    shutil.copy(library_path, tmp_path / "libTolvex.so")
    lib = find(package_dir=tmp_path, system_names=["libTolvexMissing.so"])
    assert lib.source == str(tmp_path / "libTolvex.so")
    assert lib.Kv_IO_Get_Di is not None


def test_error_names_everything_tried(tmp_path) -> None:
    # A library of the other bitness is passed over, and so is a file without the exports.
    other = 32 if _native.interpreter_bits() == 64 else 64
    (tmp_path / "libTolvex.so").write_bytes(b"\x7fELF" + bytes([1 if other == 32 else 2]) + bytes(59))
    with pytest.raises(tolvex.LibraryNotFoundError) as info:
        find(package_dir=tmp_path, system_names=["libTolvexMissing.so"])
    text = str(info.value)
    assert f"{tmp_path / 'libTolvex.so'} (package folder): a {other}-bit library" in text
    assert "libTolvexMissing.so (system search" in text
    assert "TOLVEX_LIBRARY" in text and isinstance(info.value, OSError)


def test_a_library_without_the_exports_is_refused(tmp_path) -> None:
    # The C library is a shared object the loader finds, but not this one.
    with pytest.raises(tolvex.LibraryNotFoundError) as info:
        find(package_dir=tmp_path, system_names=["libc.so.6"])
    assert "not the Tolvex library: it lacks En_Open" in str(info.value)


def test_system_search(library_path) -> None:
    environment = {k: v for k, v in os.environ.items() if k != "TOLVEX_LIBRARY"}
    environment["LD_LIBRARY_PATH"] = str(library_path.parent)
    script = "import tolvex; print(tolvex.library_source()); print(tolvex.library_version())"
    result = subprocess.run([sys.executable, "-c", script], env=environment, capture_output=True, text=True,
                            timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [f"libTolvex.so.{_native.SONAME_MAJOR}", "Tolvex.dll Rev. 3.97.F.02"]


def test_the_runtime_name_is_the_libraries_soname(library_path) -> None:
    if shutil.which("readelf") is None:
        pytest.skip("readelf (binutils) is not installed")
    dynamic = subprocess.run(["readelf", "-d", str(library_path)], capture_output=True, text=True, check=True).stdout
    assert f"Library soname: [{_native.library_file_names()[0]}]" in dynamic


def test_use_library_before_first_use(library_path, tmp_path) -> None:
    other = tmp_path / "libTolvex.so"
    shutil.copy(library_path, other)
    script = (
        "import sys, tolvex\n"
        "tolvex.use_library(sys.argv[1]); print(tolvex.library_source())\n"
        "tolvex.use_library(sys.argv[1])\n"
        "try:\n    tolvex.use_library(sys.argv[2])\nexcept RuntimeError as e:\n    print('refused')\n"
    )
    result = subprocess.run([sys.executable, "-c", script, str(other), str(library_path)], capture_output=True,
                            text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [str(other), "refused"]


def test_bitness_of_windows_files(tmp_path) -> None:
    def pe(machine: int) -> Path:
        path = tmp_path / f"{machine:x}.dll"
        head = bytearray(128)
        head[:2] = b"MZ"
        head[0x3C:0x40] = (64).to_bytes(4, "little")
        head[64:70] = b"PE\0\0" + machine.to_bytes(2, "little")
        path.write_bytes(bytes(head))
        return path

    assert _native.binary_bits(pe(0x14C)) == 32
    assert _native.binary_bits(pe(0x8664)) == 64
    assert _native.binary_bits(tmp_path / "absent.dll") is None
