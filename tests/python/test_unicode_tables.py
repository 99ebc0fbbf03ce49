"""The committed Unicode tables against Python's own Unicode database.

The tables are read back from src/core/unicode_tables.cpp by the generator, so this
checks exactly what the core compiles, without going through the extension module.
"""

import bisect
import importlib.util
import os
import unicodedata

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TABLES_SOURCE = os.path.join(ROOT, "src", "core", "unicode_tables.cpp")


def _load_generator():
    spec = importlib.util.spec_from_file_location(
        "gen_unicode_tables", os.path.join(ROOT, "tools", "gen_unicode_tables.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


gen = _load_generator()
TABLES = gen.parse_generated(TABLES_SOURCE)

# Where the tables (Unicode 15.0.0) may rightly differ from Python's database: code points
# assigned in 15.0.0, which Python's older database still lists as unassigned.
NEW_IN_15 = [
    (0x0CF3, 0x0CF3), (0x0ECE, 0x0ECE), (0x10EFD, 0x10EFF), (0x1123F, 0x11241),
    (0x11B00, 0x11B09), (0x11F00, 0x11F10), (0x11F12, 0x11F3A), (0x11F3E, 0x11F59),
    (0x1342F, 0x1342F), (0x13440, 0x13455), (0x1B132, 0x1B132), (0x1B155, 0x1B155),
    (0x1D2C0, 0x1D2D3), (0x1DF25, 0x1DF2A), (0x1E030, 0x1E06D), (0x1E08F, 0x1E08F),
    (0x1E4D0, 0x1E4F9), (0x1F6DC, 0x1F6DC), (0x1F774, 0x1F776), (0x1F77B, 0x1F77F),
    (0x1F7D9, 0x1F7D9), (0x1FA75, 0x1FA77), (0x1FA87, 0x1FA88), (0x1FAAD, 0x1FAAF),
    (0x1FABB, 0x1FABD), (0x1FABF, 0x1FABF), (0x1FACE, 0x1FACF), (0x1FADA, 0x1FADB),
    (0x1FAE8, 0x1FAE8), (0x1FAF7, 0x1FAF8), (0x2B739, 0x2B739), (0x31350, 0x323AF),
]
# Intended differences per Python Unicode version: (lower-case, printable).
EXPECTED = {
    "14.0.0": ([], NEW_IN_15),  # Unicode 15.0 added no lower-case mapping
    "15.0.0": ([], []),
}

needs_known_version = pytest.mark.skipif(
    unicodedata.unidata_version not in EXPECTED,
    reason=f"no list of intended differences for Unicode {unicodedata.unidata_version}")


def _contains(ranges, cp):
    i = bisect.bisect_right(ranges, (cp, 0x110000)) - 1
    return i >= 0 and ranges[i][0] <= cp <= ranges[i][1]


def _expand(ranges):
    return [cp for lo, hi in ranges for cp in range(lo, hi + 1)]


@needs_known_version
def test_lower_case_matches_str_lower_for_every_code_point():
    want, _ = EXPECTED[unicodedata.unidata_version]
    assert gen.lower_differences(TABLES) == _expand(want)


@needs_known_version
def test_printable_matches_str_isprintable_for_every_code_point():
    _, want = EXPECTED[unicodedata.unidata_version]
    diffs = [cp for cp in range(0x110000)
             if _contains(TABLES.printable, cp) != chr(cp).isprintable()]
    assert diffs == _expand(want)


def test_every_nonspacing_and_enclosing_mark_is_grapheme_extend():
    missing = [cp for cp in range(0x110000)
               if unicodedata.category(chr(cp)) in ("Mn", "Me")
               and not _contains(TABLES.grapheme_extend, cp)]
    assert missing == []


@pytest.mark.parametrize("cp, want", [
    (0x0130, (0x69, 0x307)),  # the one unconditional multi-character mapping
    (0x0041, (0x61,)),
    (0x01C5, (0x01C6,)),
    (0x1E9E, (0xDF,)),
    (0x03A3, (0x03C3,)),  # final sigma is a context rule, not a table entry
    (0x00DF, (0xDF,)),
])
def test_lower_case_entries(cp, want):
    assert TABLES.lower(cp) == want


@pytest.mark.skipif(not os.path.isdir(gen.DEFAULT_UCD_DIR), reason="UCD files not installed")
def test_committed_tables_are_up_to_date():
    with open(TABLES_SOURCE, encoding="utf-8") as f:
        committed = f.read()
    assert committed == gen.render(gen.build_tables(gen.DEFAULT_UCD_DIR))
