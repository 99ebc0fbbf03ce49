"""validate_dataframe on a text column of long values that differ only near one end.

Each frame has one column of 200 distinct texts, each repeated to fill --rows rows: a long run
of one character and a ten-digit number at its end (or at its start) that tells the values
apart, or the last three digits at both ends: the near-duplicate scan compares every pair of
long values. Prints the median time
of the whole call for each length and placement.

    PYTHONPATH=<build>/pkg python bench/bench_long_values.py [--rows N] [--runs N]
        [--lengths 5000 20000]
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bench_validate import median_seconds  # noqa: E402

from tarvel_osgrim import validate_dataframe  # noqa: E402

PLACEMENTS = {
    "tail": lambda body, mark: body + mark,
    "head": lambda body, mark: mark + body,
    "both ends": lambda body, mark: mark[-3:] + body + mark[-3:],
}


def build_frame(rows, length, placement, distinct=200):
    body = "x" * (length - 10 if placement != "both ends" else length - 6)
    values = [PLACEMENTS[placement](body, f"{k:010d}") for k in range(distinct)]
    return {"long": [values[i % distinct] for i in range(rows)]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--lengths", type=int, nargs="+", default=[5000, 20000])
    args = parser.parse_args()
    for length in args.lengths:
        for placement in PLACEMENTS:
            frame = build_frame(args.rows, length, placement)
            seconds = median_seconds(lambda: validate_dataframe(frame), args.runs)
            print(f"{args.rows:,} rows, 200 distinct values of {length:,} characters differing "
                  f"at the {placement}: median {seconds * 1e3:.1f} ms", flush=True)


if __name__ == "__main__":
    main()
