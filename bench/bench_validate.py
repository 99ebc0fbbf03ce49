"""Time and peak memory of validate_dataframe on a frame of a million rows.

The frame has 10 columns: three float64 arrays with NaN, two int64 arrays, two bool arrays and
three lists of str with sentinel values ("N/A", "", "unknown"). With --contact an eleventh
column of e-mail-like and phone-like texts is added (what the personal-data scan looks at;
bench/check_timings.cpp times that scan alone). Reports the median time of several runs, the
peak memory of one validation (measured in a fresh process, since the work happens in C++
allocations that tracemalloc does not see), and, as a yardstick, pandas `isna().sum()`,
`nunique()` and `duplicated().sum()` on the same data.

    PYTHONPATH=<build>/pkg python bench/bench_validate.py [--rows N] [--runs N] [--contact]
"""

import argparse
import json
import resource
import statistics
import subprocess
import sys
import time

import numpy as np

from tarvel_osgrim import validate_dataframe

SENTINELS = ["N/A", "", "unknown"]


def contact_texts(rows, seed=11):
    """E-mail-like and phone-like texts, half each, in random order."""
    rng = np.random.default_rng(seed)
    users = rng.integers(0, 10 * rows + 1, rows)
    digits = rng.integers(0, 10_000_000, rows)
    kinds = rng.random(rows) < 0.5
    return [
        f"user{u}@example.com" if k else f"(555) {d // 10_000:03d}-{d % 10_000:04d}"
        for u, d, k in zip(users.tolist(), digits.tolist(), kinds.tolist())
    ]


def build_frame(rows, seed=7, contact=False):
    rng = np.random.default_rng(seed)
    frame = {}
    for i in range(3):
        values = rng.normal(100.0 * (i + 1), 15.0, rows)
        values[rng.random(rows) < 0.05] = np.nan
        frame[f"f{i}"] = values
    frame["i0"] = rng.integers(0, 1_000_000, rows, dtype=np.int64)
    frame["i1"] = rng.integers(0, 50, rows, dtype=np.int64)
    frame["b0"] = rng.random(rows) < 0.3
    frame["b1"] = rng.random(rows) < 0.5
    levels = [f"level_{k}" for k in range(200)] + SENTINELS
    weights = np.full(len(levels), 1.0)
    weights[-len(SENTINELS):] = 8.0  # sentinels are common enough to be detected
    weights /= weights.sum()
    for i in range(3):
        picks = rng.choice(len(levels), size=rows, p=weights)
        frame[f"s{i}"] = [levels[k] for k in picks]
    if contact:
        frame["contact"] = contact_texts(rows)
    return frame


def peak_rss_mib():
    """Peak resident set size of this process (VmHWM), in MiB."""
    try:
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def measure_memory(rows, contact):
    """Runs one validation in this (fresh) process; prints the peak before and after as JSON."""
    frame = build_frame(rows, contact=contact)
    before = peak_rss_mib()
    validate_dataframe(frame)
    print(json.dumps({"before_mib": before, "after_mib": peak_rss_mib()}))


def median_seconds(fn, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--contact", action="store_true", help="add the e-mail/phone column")
    parser.add_argument("--memory-child", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.memory_child:
        measure_memory(args.rows, args.contact)
        return

    frame = build_frame(args.rows, contact=args.contact)
    print(f"built a frame of {args.rows:,} rows x {len(frame)} columns")

    report = validate_dataframe(frame)
    print(f"report: {report!r}")
    validate_s = median_seconds(lambda: validate_dataframe(frame), args.runs)
    print(f"validate_dataframe: median {validate_s:.3f} s over {args.runs} runs")

    child = subprocess.run(
        [sys.executable, __file__, "--memory-child", "--rows", str(args.rows)]
        + (["--contact"] if args.contact else []),
        capture_output=True, text=True, check=True,
    )
    mem = json.loads(child.stdout.strip().splitlines()[-1])
    print(
        f"peak memory: {mem['before_mib']:.0f} MiB after building the frame, "
        f"{mem['after_mib']:.0f} MiB after validating "
        f"(+{mem['after_mib'] - mem['before_mib']:.0f} MiB for the validation)"
    )

    try:
        import pandas as pd
    except ImportError:
        print("pandas is not installed: skipping the pandas yardstick (pip install pandas)")
        return
    df = pd.DataFrame(frame)

    def yardstick():
        df.isna().sum()
        df.nunique()
        df.duplicated().sum()

    pandas_s = median_seconds(yardstick, args.runs)
    print(f"pandas isna().sum() + nunique() + duplicated().sum(): median {pandas_s:.3f} s")
    print(f"ratio validate_dataframe / pandas yardstick: {validate_s / pandas_s:.2f}")


if __name__ == "__main__":
    main()
