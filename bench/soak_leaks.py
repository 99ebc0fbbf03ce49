"""Leak soak: runs each entry point many times and prints how the process's resident memory
grows, as a least-squares slope in KiB per thousand calls. A flat slope (within a few KiB of
noise) means nothing is kept from call to call. Not part of the test run.

    PYTHONPATH=build/dev/pkg python bench/soak_leaks.py [--calls 20000] [--only parse]
"""

import argparse
import os
import threading

import numpy as np

import tarvel_osgrim as t

PAGE = os.sysconf("SC_PAGE_SIZE")


def rss_kib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * PAGE / 1024


def frame(rows=200):
    rng = np.random.default_rng(16)
    return {
        "id": np.arange(rows, dtype=np.int64),
        "score": np.where(rng.random(rows) < 0.1, np.nan, rng.normal(size=rows)),
        "small": rng.integers(0, 5, rows).astype(np.int32),
        "flag": rng.random(rows) < 0.5,
        "city": [["Paris", "paris", "N/A", "Москва", "a@b.co"][i % 5] for i in range(rows)],
        "mixed": [None if i % 7 == 0 else float(i) for i in range(rows)],
    }


DATA = frame()
REPORT_JSON = t.validate_dataframe(DATA, "soak").to_json()
FIRST_CODE = '"code":"'


def with_code(code):
    """The report JSON with its first finding's code replaced."""
    at = REPORT_JSON.index(FIRST_CODE) + len(FIRST_CODE)
    end = REPORT_JSON.index('"', at)
    return REPORT_JSON[:at] + code + REPORT_JSON[end:]


class Interrupting:
    def __index__(self):
        raise KeyboardInterrupt


def expect_error(call, kinds):
    try:
        call()
    except kinds:
        return
    raise AssertionError("no error")


def validate(i):
    t.validate_dataframe(DATA, "soak", {"null_masks": {"score": [1, 2, 3]}})


def emit_parse(i):
    t.parse_report_json(t.parse_report_json(REPORT_JSON).to_json())


def parse_distinct_codes(i):
    t.parse_report_json(with_code(f"Z{i:07d}"))


def parse_fresh_thread(i):
    th = threading.Thread(target=t.parse_report_json, args=(with_code(f"Q{i:07d}"),))
    th.start()
    th.join()


def streaming(i):
    sv = t.StreamingValidator("soak", {"sample_cap": 50})
    sv.ingest_chunk({"a": [1.0, 2.0, None], "s": ["x", "y", "z"]})
    sv.ingest_chunk({"a": [3.0, 4.0, 5.0], "s": ["x", "", "w"]})
    sv.into_report({"dataset_label": "s"})


def error_paths(i):
    expect_error(lambda: t.validate_dataframe({"a": [1, 2.5]}), ValueError)
    expect_error(lambda: t.validate_dataframe({"a": [1.0]}, options={"config": 5}), TypeError)
    expect_error(lambda: t.validate_dataframe({"a": [1, Interrupting()]}), KeyboardInterrupt)
    expect_error(lambda: t.parse_report_json(REPORT_JSON[:-40]), ValueError)
    sv = t.StreamingValidator()
    sv.ingest_chunk({"a": [1.0]})
    expect_error(lambda: sv.ingest_chunk({"b": [1.0]}), ValueError)
    sv.into_report()
    expect_error(sv.into_report, ValueError)


LOOPS = {
    "validate": validate,
    "emit+parse": emit_parse,
    "parse, distinct codes": parse_distinct_codes,
    "parse, fresh thread": parse_fresh_thread,
    "streaming": streaming,
    "error paths": error_paths,
}


def slope_per_thousand(points):
    """Least-squares slope of (calls, KiB) points, in KiB per 1000 calls."""
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    sxy = sum((x - mx) * (y - my) for x, y in points)
    return 1000 * sxy / sxx


def soak(fn, calls, checkpoints=20):
    for i in range(min(1000, calls // 10)):  # warm caches and allocator pools first
        fn(i)
    start = rss_kib()
    points = [(0, start)]
    step = max(1, calls // checkpoints)
    for i in range(1, calls + 1):
        fn(i)
        if i % step == 0:
            points.append((i, rss_kib()))
    return slope_per_thousand(points), points[-1][1] - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=20000)
    parser.add_argument("--only", help="run only the loops whose name contains this text")
    args = parser.parse_args()
    print(f"{'loop':<24}{'calls':>8}{'KiB/1000 calls':>16}{'growth KiB':>12}")
    for name, fn in LOOPS.items():
        if args.only and args.only not in name:
            continue
        calls = args.calls // 10 if "thread" in name else args.calls
        slope, growth = soak(fn, calls)
        print(f"{name:<24}{calls:>8}{slope:>16.2f}{growth:>12.0f}", flush=True)


if __name__ == "__main__":
    main()
