"""sha256 of the report JSON of fixed frames, to show that a speed-up leaves every byte alone.

Frames: the golden frames of tests/python/test_golden_reports.py, the mixed benchmark frame of
bench_peers.py (built with its own builder, at --rows rows, 1,000,000 by default), and a few
numeric frames whose top modes and outliers hinge on ties, signed zeros, NaN and infinities.
Run it before and after a change and compare the lines.

    PYTHONPATH=<build>/pkg python bench/report_hashes.py [--rows N] [--bench-peers PATH]
"""

import argparse
import hashlib
import importlib.util
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))

from tarvel_osgrim import emit_report_json, validate_dataframe  # noqa: E402
from test_golden_reports import FRAMES  # noqa: E402


def load_module(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def tie_frames(rows):
    """Numeric columns full of ties, near-ties and special values."""
    rng = np.random.default_rng(17)
    heavy = rng.standard_cauchy(rows)
    heavy[rng.random(rows) < 0.02] = np.nan
    rounded = np.round(rng.lognormal(0.0, 2.0, rows), 1)
    specials = rng.lognormal(0.0, 2.0, rows)
    pick = rng.random(rows)
    specials[pick < 0.01] = 0.0
    specials[(pick >= 0.01) & (pick < 0.02)] = -0.0
    specials[(pick >= 0.02) & (pick < 0.021)] = np.inf
    specials[(pick >= 0.021) & (pick < 0.022)] = -np.inf
    ints = rng.zipf(1.5, rows).astype(np.int64)
    return {
        "heavy": heavy,
        "rounded": rounded,
        "specials": specials,
        "zipf": ints,
        "zipf_neg": -ints,
        "ids": rng.permutation(rows).astype(np.int64) * 7 - rows,
    }


def digest(frame, options=None):
    return hashlib.sha256(
        emit_report_json(validate_dataframe(frame, options=options)).encode()).hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--bench-peers", default="/work/shared/bench/bench_peers.py")
    args = parser.parse_args()
    for name in sorted(FRAMES):
        build, options = FRAMES[name]
        print(f"golden/{name:<12} {digest(build(), options)}", flush=True)
    for rows in (1000, 100_000):
        print(f"ties/{rows:<14} {digest(tie_frames(rows))}", flush=True)
    peers = load_module(args.bench_peers, "bench_peers")
    print(f"bench_peers/{args.rows:<8} {digest(peers.build_frame(args.rows))}", flush=True)


if __name__ == "__main__":
    main()
