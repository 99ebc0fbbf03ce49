"""sha256 of the report JSON of the golden frames and of the peer benchmark's frame.

Speed work must leave every report byte-identical: run this before a change, keep the output,
and compare it after every step.

    PYTHONPATH=<build>/pkg python bench/report_hashes.py [--rows N] [--bench PATH]

The golden frames come from tests/python/test_golden_reports.py (with their options); the large
frame is built by the peer benchmark's own builder (default /work/shared/bench/bench_peers.py,
1,000,000 rows) and validated with the label that benchmark uses.
"""

import argparse
import hashlib
import importlib.util
import pathlib
import sys

from tarvel_osgrim import emit_report_json, validate_dataframe

ROOT = pathlib.Path(__file__).resolve().parent.parent


def load(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def digest(report):
    return hashlib.sha256(emit_report_json(report).encode("utf-8")).hexdigest()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rows", type=int, default=1_000_000)
    ap.add_argument("--bench", default="/work/shared/bench/bench_peers.py")
    args = ap.parse_args()

    sys.path.insert(0, str(ROOT / "tests" / "python"))
    golden = load(ROOT / "tests" / "python" / "test_golden_reports.py", "golden_frames")
    for name in sorted(golden.FRAMES):
        build, options = golden.FRAMES[name]
        print(f"golden/{name:<11} {digest(validate_dataframe(build(), options=options))}")

    peers = load(args.bench, "bench_peers")
    frame = peers.build_frame(args.rows)
    print(f"bench/{args.rows:<12} {digest(validate_dataframe(frame, label='bench'))}")


if __name__ == "__main__":
    main()
