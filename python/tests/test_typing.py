"""The package is typed: it ships py.typed and passes mypy --strict."""
from __future__ import annotations

import importlib.util
import subprocess
import sys
from pathlib import Path

import pytest

import tolvex

from conftest import SOURCE_DIR


def test_typed_package(tmp_path) -> None:
    installed = Path(tolvex.__file__).parent
    assert (installed / "py.typed").is_file()
    if importlib.util.find_spec("mypy") is None:
        pytest.skip("mypy is not installed (Debian: python3-mypy)")
    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path), str(installed),
         str(SOURCE_DIR / "python" / "examples")],
        capture_output=True, text=True, timeout=240, cwd=tmp_path,
    )
    assert result.returncode == 0, result.stdout + result.stderr
