"""validate_dataframe on text columns full of case, white-space and accent variants.

A frame of 1,000,000 rows with two text columns of 100 and 10,000 distinct values: base words
(some accented) and their lower-cased, space-padded, full-stopped and accent-stripped forms.
Prints the median time of the whole call; bench/check_timings.cpp (frame "text") builds the
same kind of frame in C++ and times each check and each categorical pass on its own.

    PYTHONPATH=<build>/pkg python bench/bench_text_variants.py [--rows N] [--runs N]
"""

import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bench_validate import median_seconds  # noqa: E402

from tarvel_osgrim import validate_dataframe  # noqa: E402

ACCENTED = ["Zürich", "São Paulo", "Köln", "Montréal", "Málaga"]
PLAIN = {"Zürich": "Zurich", "São Paulo": "Sao Paulo", "Köln": "Koln", "Montréal": "Montreal",
         "Málaga": "Malaga"}


def variant_levels(distinct):
    """Base words and their variants, `distinct` texts in all."""
    out = []
    k = 0
    while len(out) < distinct:
        accented = k % 10 == 0
        word = ACCENTED[(k // 10) % 5] if accented else "Level"
        base = f"{word} {k}"
        kind = k % 5
        if kind == 0:
            out.append(base)
            if accented:
                out.append(f"{PLAIN[word]} {k}")
        elif kind == 1:
            out += [base, " " + base]
        elif kind == 2:
            out += [base, base.lower()]
        elif kind == 3:
            out += [base, base + "."]
        else:
            out += [base, base.upper() + "  "]
        k += 1
    return out[:distinct]


def build_frame(rows, seed=3):
    rng = np.random.default_rng(seed)
    frame = {}
    for distinct in (100, 10_000):
        levels = variant_levels(distinct)
        frame[f"levels_{distinct}"] = [levels[i] for i in rng.integers(0, distinct, rows)]
    return frame


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    frame = build_frame(args.rows)
    report = validate_dataframe(frame)
    print(f"{args.rows:,} rows x 2 text columns: {report!r}")
    seconds = median_seconds(lambda: validate_dataframe(frame), args.runs)
    print(f"validate_dataframe: median {seconds:.3f} s over {args.runs} runs")


if __name__ == "__main__":
    main()
