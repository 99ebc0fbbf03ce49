"""Time of compare_drift on two frames of a million rows, against scipy and pandas yardsticks.

Each frame has 8 columns: three float64 arrays with NaN, two int64 arrays, and three lists of
str (one of them with levels that appear only in the test frame). The test frame is shifted
a little, so the run reports findings on every path. As yardsticks, measured in the same run:
scipy.stats.ks_2samp on the five numeric columns (NaN dropped beforehand, outside the timing)
plus pandas `value_counts()` on the three text columns of both frames. Both are optional: the
script skips a yardstick whose package is missing. Reports median times of several runs.

    PYTHONPATH=<build>/pkg python bench/bench_drift.py [--rows N] [--runs N]
"""

import argparse

import numpy as np
from bench_validate import median_seconds

from tarvel_osgrim import compare_drift


def build_frame(rows, seed, drifted):
    """The training frame, or (drifted) a test frame with shifted values and new levels."""
    rng = np.random.default_rng(seed)
    frame = {}
    for i in range(3):
        values = rng.normal(100.0 * (i + 1) + (5.0 if drifted else 0.0), 15.0, rows)
        values[rng.random(rows) < 0.05] = np.nan
        frame[f"f{i}"] = values
    frame["i0"] = rng.integers(0, 1_200_000 if drifted else 1_000_000, rows, dtype=np.int64)
    frame["i1"] = rng.integers(0, 50, rows, dtype=np.int64)
    for i, n_levels in enumerate([20, 200, 5000]):
        levels = [f"level_{k}" for k in range(n_levels * 3 // 2 if drifted else n_levels)]
        picks = rng.integers(0, len(levels), rows)
        frame[f"s{i}"] = [levels[k] for k in picks]
    return frame


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    train = build_frame(args.rows, seed=7, drifted=False)
    test = build_frame(args.rows, seed=8, drifted=True)
    print(f"built two frames of {args.rows:,} rows x {len(train)} columns")

    report = compare_drift(train, test)
    print(f"report: {report!r} {report.finding_codes()}")
    drift_s = median_seconds(lambda: compare_drift(train, test), args.runs)
    print(f"compare_drift: median {drift_s:.3f} s over {args.runs} runs")

    numeric = [c for c, v in train.items() if isinstance(v, np.ndarray)]
    text = [c for c in train if c not in numeric]
    yardstick_s = 0.0
    measured = []
    try:
        from scipy.stats import ks_2samp
    except ImportError:
        print("scipy is not installed: skipping the KS yardstick (pip install scipy)")
    else:
        pairs = [(train[c][~np.isnan(train[c])], test[c][~np.isnan(test[c])])
                 if train[c].dtype.kind == "f" else (train[c], test[c]) for c in numeric]

        def ks():
            for a, b in pairs:
                ks_2samp(a, b)

        ks_s = median_seconds(ks, args.runs)
        print(f"scipy ks_2samp on {len(numeric)} numeric columns: median {ks_s:.3f} s")
        yardstick_s += ks_s
        measured.append("scipy")
    try:
        import pandas as pd
    except ImportError:
        print("pandas is not installed: skipping the value_counts yardstick (pip install pandas)")
    else:
        frames = [pd.DataFrame({c: f[c] for c in text}) for f in (train, test)]

        def counts():
            for df in frames:
                for c in text:
                    df[c].value_counts()

        pandas_s = median_seconds(counts, args.runs)
        print(f"pandas value_counts on {len(text)} text columns x 2 frames: median {pandas_s:.3f} s")
        yardstick_s += pandas_s
        measured.append("pandas")
    if measured:
        print(f"yardstick ({' + '.join(measured)}): {yardstick_s:.3f} s")
        print(f"ratio compare_drift / yardstick: {drift_s / yardstick_s:.2f}")


if __name__ == "__main__":
    main()
