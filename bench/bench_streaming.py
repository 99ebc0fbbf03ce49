"""Peak memory and time of a long chunked stream through StreamingValidator.

Ingests ROWS rows in chunks of CHUNK rows (float64, int64 and bool arrays and a list of
str) with the default sample cap, then builds the report. Memory must stay bounded by
the cap, not by the stream: compare the peak after ingesting with the peak before.

    PYTHONPATH=<build>/pkg python bench/bench_streaming.py [--rows N] [--chunk N]
"""

import argparse
import time

import numpy as np

from bench_validate import peak_rss_mib
from tarvel_osgrim import _tarvel_osgrim as m


def make_chunk(start, n, words):
    """One chunk of n rows; values vary with the chunk so nothing is constant."""
    idx = np.arange(start, start + n, dtype=np.int64)
    return {
        "f": np.sin(idx.astype(np.float64)),
        "i": idx % 997,
        "b": (idx % 3) == 0,
        "s": words,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=10_000_000)
    parser.add_argument("--chunk", type=int, default=100_000)
    args = parser.parse_args()

    # One str list reused for every chunk: the Python side then stays one chunk large.
    words = [f"w{k % 5000}" for k in range(args.chunk)]
    sv = m.StreamingValidator("bench")
    first = make_chunk(0, args.chunk, words)
    sv.ingest_chunk(first)
    del first
    baseline = peak_rss_mib()

    t0 = time.perf_counter()
    ingested = args.chunk
    while ingested < args.rows:
        n = min(args.chunk, args.rows - ingested)
        sv.ingest_chunk(make_chunk(ingested, n, words[:n]))
        ingested += n
    t_ingest = time.perf_counter() - t0
    after_ingest = peak_rss_mib()

    t1 = time.perf_counter()
    report = sv.into_report()
    t_report = time.perf_counter() - t1

    print(f"rows ingested      {ingested}")
    print(f"chunk size         {args.chunk}")
    print(f"report             {report!r} rows={report.n_rows} cols={report.n_cols}")
    print(f"ingest time        {t_ingest:.2f} s ({ingested / t_ingest / 1e6:.1f} M rows/s)")
    print(f"into_report time   {t_report:.2f} s")
    print(f"peak RSS, 1 chunk  {baseline:.1f} MiB")
    print(f"peak RSS, ingested {after_ingest:.1f} MiB")
    print(f"peak RSS, final    {peak_rss_mib():.1f} MiB")


if __name__ == "__main__":
    main()
