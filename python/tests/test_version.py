"""The package's version is the library's."""
from __future__ import annotations

import re
from importlib import metadata

import tolvex
from tolvex import _native

from conftest import SOURCE_DIR


def test_version_follows_the_version_file() -> None:
    text = (SOURCE_DIR / "VERSION").read_text().strip()
    major, minor, revision, build = re.fullmatch(r"(\d+)\.(\d+)\.([0-9A-Z])\.(\d\d)", text).groups()
    assert tolvex.__version__ == f"{major}.{minor}.{int(revision, 36)}.{int(build)}"
    assert metadata.version("tolvex") == tolvex.__version__
    assert _native.SONAME_MAJOR == int(major)
    assert tolvex.library_version() == f"Tolvex.dll Rev. {text}"
