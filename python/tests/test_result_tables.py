"""Every table of result codes says the same of each code: the header's list
(TOLVEX_RESULT_CODES), the library (Tvx_ResultName, Tvx_ResultMessage in
Japanese and English), this package's exceptions and the test panel's core
(its log text for the code in Japanese and in English). The library's and the panel core's side come
from tests/python/result_tables_dump.cpp (TOLVEX_RESULT_TABLES names it)."""
from __future__ import annotations

import re
import subprocess
from typing import List

from tolvex.errors import UNDEFINED_PANEL_MESSAGE, UNDEFINED_TEXT, error_class

from conftest import SOURCE_DIR, required_path

HEADER = (SOURCE_DIR / "library" / "include" / "tolvex_codes.h").read_text(encoding="utf-8")
CODES = {int(value): (name, message) for name, value, message in re.findall(r'X\((\w+), (-\d+), "([^"]*)"\)', HEADER)}
OUTSIDE = -2000  # a code of no table


def dump_rows() -> List[List[str]]:
    program = required_path("TOLVEX_RESULT_TABLES")
    out = subprocess.run([str(program)], check=True, capture_output=True, timeout=60).stdout.decode("utf-8")
    return [line.split("\t") for line in out.splitlines()]


def test_every_table_gives_each_code_the_same_name_and_texts() -> None:
    rows = dump_rows()
    assert all(len(row) == 7 for row in rows), rows
    assert [int(row[0]) for row in rows] == list(CODES) + [OUTSIDE]
    for code_text, listed_name, library_name, japanese, english, panel, panel_english in rows[:-1]:
        code = int(code_text)
        name, header_message = CODES[code]
        error = error_class(code)(code)
        assert listed_name == library_name == error.name == name, code
        assert japanese == error.panel_message == (header_message or UNDEFINED_PANEL_MESSAGE), code
        assert panel == f"{code}{japanese}", code
        assert english == error.message and english not in ("", "-", UNDEFINED_TEXT), code
        assert str(error) == f"{code} {name} {english}" == panel_english
    # A code of no table: the library has nothing, the package and the panel
    # their texts for an undefined error.
    _, _, library_name, japanese, english, panel, panel_english = rows[-1]
    error = error_class(OUTSIDE)(OUTSIDE)
    assert (library_name, japanese, english) == ("-", "-", "-")
    assert (error.name, error.message, error.panel_message) == (
        f"code {OUTSIDE}",
        UNDEFINED_TEXT,
        UNDEFINED_PANEL_MESSAGE,
    )
    assert panel == f"{OUTSIDE}{UNDEFINED_PANEL_MESSAGE}"
    assert panel_english == f"{OUTSIDE} {UNDEFINED_TEXT}"
