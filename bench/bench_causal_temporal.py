"""causal_guardrail and detect_temporal_issues against NumPy yardsticks.

causal_guardrail runs on `--cols` float64 columns of `--rows` rows, once without NaN and once
with 1% NaN in every column (which forces per-pair means); the yardstick is pandas
`DataFrame.corr()` (pairwise NaN exclusion, like the guardrail) when pandas is installed, else
`numpy.corrcoef`. Each run times the guardrail and then the yardstick on the same frame, back to
back, so that both see the same machine load; the ratio printed is the median of the per-run
ratios, next to the median time of each side.
detect_temporal_issues runs on one int64 column with every check enabled; the yardstick is
`numpy.diff` plus the three comparisons.

    PYTHONPATH=<build>/pkg python bench/bench_causal_temporal.py [--rows N] [--cols K] [--runs R]
"""

import argparse
import os
import statistics
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bench_validate import median_seconds  # noqa: E402

from tarvel_osgrim import causal_guardrail, detect_temporal_issues  # noqa: E402


def paired_seconds(ours, theirs, runs):
    """Median of ours, of theirs and of the per-run ratio ours / theirs, timed back to back."""
    times_ours, times_theirs, ratios = [], [], []
    for _ in range(runs):
        start = time.perf_counter()
        ours()
        mid = time.perf_counter()
        theirs()
        end = time.perf_counter()
        times_ours.append(mid - start)
        times_theirs.append(end - mid)
        ratios.append((mid - start) / (end - mid))
    return tuple(statistics.median(t) for t in (times_ours, times_theirs, ratios))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--cols", type=int, default=10)
    parser.add_argument("--runs", type=int, default=9)
    args = parser.parse_args()
    rng = np.random.default_rng(7)
    try:
        import pandas as pd
    except ImportError:
        pd = None

    base = rng.standard_normal(args.rows)
    clean = {f"c{i:02d}": base * (i % 3) + rng.standard_normal(args.rows) for i in range(args.cols)}
    holes = {}
    for name, values in clean.items():
        v = values.copy()
        v[rng.integers(0, args.rows, args.rows // 100)] = np.nan
        holes[name] = v
    pairs = args.cols * (args.cols - 1) // 2
    print(f"causal_guardrail: {args.cols} float64 columns ({pairs} pairs) x {args.rows} rows")
    print(f"{'input':>10} {'guardrail s':>12} {'yardstick s':>12} {'ratio':>6}  (paired medians)")
    for label, frame in [("no NaN", clean), ("1% NaN", holes)]:
        if pd is not None:
            yardstick = pd.DataFrame(frame).corr
        else:
            stacked = np.vstack(list(frame.values()))
            yardstick = lambda: np.corrcoef(stacked)  # noqa: E731
        ours, theirs, ratio = paired_seconds(
            lambda: causal_guardrail(frame, target_column="c00"), yardstick, args.runs
        )
        print(f"{label:>10} {ours:12.3f} {theirs:12.3f} {ratio:6.2f}")

    t = np.cumsum(rng.integers(0, 100, args.rows)).astype(np.int64)
    t[args.rows // 2] = 0
    config = {"max_timestamp": int(t.max()) // 2, "gap_threshold": 90}
    ours = median_seconds(lambda: detect_temporal_issues({"t": t}, "t", config), args.runs)

    def yardstick():
        d = np.diff(t)
        return (d < 0).sum(), (t > config["max_timestamp"]).sum(), (d > 90).sum()

    theirs = median_seconds(yardstick, args.runs)
    print(f"detect_temporal_issues: one int64 column x {args.rows} rows")
    print(f"{'temporal s':>12} {'numpy s':>9} {'ratio':>6}")
    print(f"{ours:12.4f} {theirs:9.4f} {ours / theirs:6.2f}")


if __name__ == "__main__":
    main()
