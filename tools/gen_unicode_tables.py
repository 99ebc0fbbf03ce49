#!/usr/bin/env python3
"""Generates src/core/unicode_tables.cpp from the Unicode Character Database.

Input: the UCD text files of one pinned Unicode version (Debian package
`unicode-data` installs them under /usr/share/unicode):
  UnicodeData.txt            general categories, simple lower-case mappings
  PropList.txt               White_Space
  DerivedCoreProperties.txt  Grapheme_Extend, Cased, Case_Ignorable
  SpecialCasing.txt          unconditional multi-character lower-case mappings

Usage:
  python3 tools/gen_unicode_tables.py                 # (re)write the table source
  python3 tools/gen_unicode_tables.py --check         # fail when the committed source is stale;
                                                      # list where it differs from str.lower()
  python3 tools/gen_unicode_tables.py --dump-lower    # print "cp<TAB>lower" for mapped code points

The module also parses the generated source back (`parse_generated`), so tests can
compare the committed tables with an independent implementation.
"""

from __future__ import annotations

import argparse
import os
import re
import sys

UNICODE_VERSION = "15.0.0"
DEFAULT_UCD_DIR = "/usr/share/unicode"
REPO_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUTPUT = os.path.join(REPO_ROOT, "src", "core", "unicode_tables.cpp")
MAX_CP = 0x10FFFF

# General categories that are not printable (U+0020 excepted); unassigned code points
# (Cn) are absent from UnicodeData.txt and therefore not printable either.
NOT_PRINTABLE_CATEGORIES = {"Cc", "Cf", "Cs", "Co", "Zl", "Zp", "Zs"}


def _data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield line


def _check_version(path):
    with open(path, encoding="utf-8") as f:
        first = f.readline()
    if f"-{UNICODE_VERSION}.txt" not in first:
        raise SystemExit(f"{path}: expected Unicode {UNICODE_VERSION}, header is {first.strip()!r}")


def _parse_cp_range(field):
    field = field.strip()
    if ".." in field:
        lo, hi = field.split("..")
        return int(lo, 16), int(hi, 16)
    cp = int(field, 16)
    return cp, cp


def read_unicode_data(ucd_dir):
    """Returns ({cp: category}, {cp: simple lower-case cp})."""
    categories = {}
    lower = {}
    first = None
    for line in _data_lines(os.path.join(ucd_dir, "UnicodeData.txt")):
        fields = line.split(";")
        cp = int(fields[0], 16)
        name, cat = fields[1], fields[2]
        if name.endswith(", First>"):
            first = cp
            continue
        if name.endswith(", Last>"):
            for c in range(first, cp + 1):
                categories[c] = cat
            first = None
            continue
        categories[cp] = cat
        if fields[13]:
            lower[cp] = int(fields[13], 16)
    return categories, lower


def read_property(ucd_dir, filename, prop):
    path = os.path.join(ucd_dir, filename)
    _check_version(path)
    cps = set()
    for line in _data_lines(path):
        fields = [f.strip() for f in line.split(";")]
        if len(fields) >= 2 and fields[1] == prop:
            lo, hi = _parse_cp_range(fields[0])
            cps.update(range(lo, hi + 1))
    if not cps:
        raise SystemExit(f"{path}: property {prop} not found")
    return cps


def read_special_lower(ucd_dir):
    """Unconditional lower-case mappings of SpecialCasing.txt that differ from the code point."""
    path = os.path.join(ucd_dir, "SpecialCasing.txt")
    _check_version(path)
    out = {}
    for line in _data_lines(path):
        fields = [f.strip() for f in line.split(";")]
        # code; lower; title; upper; [condition;]
        if len(fields) > 4 and fields[4]:
            continue  # conditional (final sigma is coded by hand; language rules are not used)
        cp = int(fields[0], 16)
        mapped = tuple(int(x, 16) for x in fields[1].split())
        if mapped != (cp,):
            out[cp] = mapped
    return out


def to_ranges(cps):
    ranges = []
    for cp in sorted(cps):
        if ranges and ranges[-1][1] == cp - 1:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp])
    return [tuple(r) for r in ranges]


def lower_ranges(simple):
    """Runs of code points with one delta, stepping by 1 or 2: (lo, hi, delta, stride)."""
    runs = []
    for cp in sorted(simple):
        delta = simple[cp] - cp
        if runs:
            lo, hi, d, stride = runs[-1]
            if d == delta:
                if stride == 0 and cp - hi in (1, 2):
                    runs[-1] = [lo, cp, d, cp - hi]
                    continue
                if stride and cp - hi == stride:
                    runs[-1][1] = cp
                    continue
        runs.append([cp, cp, delta, 0])
    return [(lo, hi, d, stride or 1) for lo, hi, d, stride in runs]


class Tables:
    def __init__(self, printable, grapheme_extend, white_space, cased, case_ignorable,
                 lower_runs, lower_multi):
        self.printable = printable
        self.grapheme_extend = grapheme_extend
        self.white_space = white_space
        self.cased = cased
        self.case_ignorable = case_ignorable
        self.lower_runs = lower_runs
        self.lower_multi = lower_multi

    def lower(self, cp):
        """Full lower-case mapping of one code point as a tuple (no context rules)."""
        if cp in self.lower_multi:
            return tuple(self.lower_multi[cp])
        for lo, hi, delta, stride in self.lower_runs:
            if lo <= cp <= hi and (cp - lo) % stride == 0:
                return (cp + delta,)
        return (cp,)

    def lower_map(self):
        """{cp: mapped tuple} for every code point whose mapping is not itself."""
        out = {}
        for lo, hi, delta, stride in self.lower_runs:
            for cp in range(lo, hi + 1, stride):
                out[cp] = (cp + delta,)
        out.update({cp: tuple(m) for cp, m in self.lower_multi.items()})
        return out


def build_tables(ucd_dir):
    categories, simple_lower = read_unicode_data(ucd_dir)
    printable = {cp for cp, cat in categories.items() if cat not in NOT_PRINTABLE_CATEGORIES}
    printable.add(0x20)
    grapheme_extend = read_property(ucd_dir, "DerivedCoreProperties.txt", "Grapheme_Extend")
    cased = read_property(ucd_dir, "DerivedCoreProperties.txt", "Cased")
    case_ignorable = read_property(ucd_dir, "DerivedCoreProperties.txt", "Case_Ignorable")
    white_space = read_property(ucd_dir, "PropList.txt", "White_Space")
    multi = read_special_lower(ucd_dir)
    single = {cp: m[0] for cp, m in multi.items() if len(m) == 1}
    simple = {cp: lc for cp, lc in simple_lower.items() if cp not in multi}
    simple.update(single)
    multi = {cp: m for cp, m in multi.items() if len(m) > 1}
    return Tables(to_ranges(printable), to_ranges(grapheme_extend), to_ranges(white_space),
                  to_ranges(cased), to_ranges(case_ignorable), lower_ranges(simple), multi)


def _emit_items(items, per_line):
    lines = []
    for i in range(0, len(items), per_line):
        lines.append("    " + " ".join(items[i:i + per_line]))
    return "\n".join(lines)


def _range_table(name, ranges):
    items = [f"{{0x{lo:04X}, 0x{hi:04X}}}," for lo, hi in ranges]
    return (f"constexpr Range {name}Data[] = {{\n{_emit_items(items, 4)}\n}};\n"
            f"const std::span<const Range> {name}({name}Data);\n")


def render(tables):
    lower_items = [f"{{0x{lo:04X}, 0x{hi:04X}, {d}, {s}}}," for lo, hi, d, s in tables.lower_runs]
    multi_items = []
    for cp in sorted(tables.lower_multi):
        m = list(tables.lower_multi[cp]) + [0] * (3 - len(tables.lower_multi[cp]))
        multi_items.append(f"{{0x{cp:04X}, {{{', '.join(f'0x{c:04X}' for c in m)}}}}},")
    return "".join([
        f"// Generated by tools/gen_unicode_tables.py from the Unicode Character Database "
        f"{UNICODE_VERSION}; do not edit.\n",
        "// Regenerate: python3 tools/gen_unicode_tables.py --ucd-dir /usr/share/unicode\n",
        "// clang-format off\n",
        '#include "unicode_tables.h"\n\n',
        "namespace tarvel_osgrim::unicode::tables {\n\n",
        f'const char kUnicodeVersion[] = "{UNICODE_VERSION}";\n\n',
        "// Assigned code points outside Cc, Cf, Cs, Co, Zl, Zp, Zs, plus U+0020.\n",
        _range_table("kPrintable", tables.printable), "\n",
        _range_table("kGraphemeExtend", tables.grapheme_extend), "\n",
        _range_table("kWhiteSpace", tables.white_space), "\n",
        _range_table("kCased", tables.cased), "\n",
        _range_table("kCaseIgnorable", tables.case_ignorable), "\n",
        "// Single-character lower-case mappings: lo..hi stepping by stride map to cp + delta.\n",
        f"constexpr LowerRun kLowerRunsData[] = {{\n{_emit_items(lower_items, 3)}\n}};\n",
        "const std::span<const LowerRun> kLowerRuns(kLowerRunsData);\n\n",
        "// Unconditional multi-character lower-case mappings (unused slots are 0).\n",
        f"constexpr LowerMulti kLowerMultiData[] = {{\n{_emit_items(multi_items, 2)}\n}};\n",
        "const std::span<const LowerMulti> kLowerMulti(kLowerMultiData);\n\n",
        "}  // namespace tarvel_osgrim::unicode::tables\n",
    ])


_RANGE_RE = re.compile(r"\{0x([0-9A-F]+), 0x([0-9A-F]+)\}")
_RUN_RE = re.compile(r"\{0x([0-9A-F]+), 0x([0-9A-F]+), (-?\d+), (\d+)\}")
_MULTI_RE = re.compile(r"\{0x([0-9A-F]+), \{0x([0-9A-F]+), 0x([0-9A-F]+), 0x([0-9A-F]+)\}\}")


def parse_generated(path=DEFAULT_OUTPUT):
    """Reads the tables back from a generated source file."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    blocks = dict(re.findall(r"constexpr \w+ (\w+)Data\[\] = \{\n(.*?)\n\};", text, re.S))

    def ranges(name):
        return [(int(a, 16), int(b, 16)) for a, b in _RANGE_RE.findall(blocks[name])]

    runs = [(int(a, 16), int(b, 16), int(d), int(s))
            for a, b, d, s in _RUN_RE.findall(blocks["kLowerRuns"])]
    multi = {}
    for cp, *m in _MULTI_RE.findall(blocks["kLowerMulti"]):
        multi[int(cp, 16)] = tuple(int(x, 16) for x in m if int(x, 16))
    return Tables(ranges("kPrintable"), ranges("kGraphemeExtend"), ranges("kWhiteSpace"),
                  ranges("kCased"), ranges("kCaseIgnorable"), runs, multi)


def lower_differences(tables):
    """Code points whose single-character lower-case form differs from Python's str.lower()."""
    ours = tables.lower_map()
    diffs = []
    for cp in range(MAX_CP + 1):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        mine = "".join(map(chr, ours.get(cp, (cp,))))
        if mine != chr(cp).lower():
            diffs.append(cp)
    return diffs


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ucd-dir", default=DEFAULT_UCD_DIR)
    parser.add_argument("--output", default=DEFAULT_OUTPUT)
    parser.add_argument("--check", action="store_true",
                        help="compare the committed source with a fresh generation")
    parser.add_argument("--dump-lower", action="store_true",
                        help="print the lower-case mapping of the committed source")
    args = parser.parse_args(argv)

    if args.dump_lower:
        for cp, mapped in sorted(parse_generated(args.output).lower_map().items()):
            print(f"{cp:04X}\t{' '.join(f'{c:04X}' for c in mapped)}")
        return 0

    text = render(build_tables(args.ucd_dir))
    if args.check:
        with open(args.output, encoding="utf-8") as f:
            stale = f.read() != text
        diffs = lower_differences(parse_generated(args.output))
        import unicodedata
        print(f"lower-case differences from Python (Unicode {unicodedata.unidata_version}): "
              + (" ".join(f"U+{cp:04X}" for cp in diffs) or "none"))
        if stale:
            print(f"{args.output} is stale: regenerate it", file=sys.stderr)
            return 1
        return 0
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
