"""validate_dataframe against a pandas yardstick at growing row counts.

The frame is bench_validate.py's 10 mixed columns. The yardstick is pandas `duplicated()`,
`nunique()` and `quantile([.25, .5, .75])` on the same data (as a DataFrame built beforehand).
For each size the script prints both median times, their ratio, and the time per n·log2(n),
which stays flat when the cost grows no faster than n log n.

    PYTHONPATH=<build>/pkg python bench/bench_scaling.py [--rows 100000 1000000 5000000] [--runs N]
"""

import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bench_validate import build_frame, median_seconds  # noqa: E402

from tarvel_osgrim import validate_dataframe  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, nargs="+", default=[100_000, 1_000_000, 5_000_000])
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    try:
        import pandas as pd
    except ImportError:
        pd = None
        print("pandas is not installed: only validate_dataframe is timed (pip install pandas)")

    print(f"{'rows':>10} {'validate s':>11} {'pandas s':>9} {'ratio':>6} {'ns/(n log2 n)':>14}")
    for rows in args.rows:
        frame = build_frame(rows)
        validate_s = median_seconds(lambda: validate_dataframe(frame), args.runs)
        pandas_text, ratio_text = "-", "-"
        if pd is not None:
            df = pd.DataFrame(frame)
            numeric = df.select_dtypes("number")

            def yardstick():
                df.duplicated()
                df.nunique()
                numeric.quantile([0.25, 0.5, 0.75])

            pandas_s = median_seconds(yardstick, args.runs)
            pandas_text, ratio_text = f"{pandas_s:.3f}", f"{validate_s / pandas_s:.2f}"
            del df, numeric
        per_nlogn = validate_s * 1e9 / (rows * math.log2(rows))
        print(f"{rows:>10,} {validate_s:>11.3f} {pandas_text:>9} {ratio_text:>6} {per_nlogn:>14.2f}")
        del frame


if __name__ == "__main__":
    main()
