"""Time of LineageGraph.ancestors at the two ends of a long chain, and their ratio.

Builds a chain of NODES nodes (one impression, then ideas each made from the one before), so
the root has no ancestors and the end has every other node as one. The first query of a graph
may pay for reading the whole graph; the steady figures are medians of later calls. The target
is a root query at most 2% of the time of an end query.

    PYTHONPATH=<build>/pkg python bench/bench_ancestors.py [--nodes N] [--repeat R]
"""

import argparse
import statistics
import time

from tarvel_osgrim import _tarvel_osgrim as m


def chain(n):
    """A finished chain graph of n nodes, with its first, second and last node ids."""
    b = m.LineageBuilder("bench")
    ids = [b.add_impression("s3://bucket/root", "dataset", n, ["id"])]
    for k in range(1, n):
        ids.append(b.add_idea(f"step{k}", "filter", [ids[-1]], {"k": str(k)}))
    return b.finish(), ids[0], ids[1], ids[-1]


def once(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def per_call(fn, repeat):
    """Median over `repeat` samples of the time of one call; a sample times enough calls to
    last about 10 ms, so that a call of a microsecond is still seen."""
    batch = max(1, min(10_000, int(0.01 / max(once(fn), 1e-9))))
    samples = []
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(batch):
            fn()
        samples.append((time.perf_counter() - start) / batch)
    return statistics.median(samples)


def show(label, seconds):
    print(f"{label:<40} {seconds * 1e3:10.4f} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--nodes", type=int, default=200_000)
    parser.add_argument("--repeat", type=int, default=15)
    args = parser.parse_args()

    # Two equal graphs, so that each end gets a first query of its own.
    graph, root, second, end = chain(args.nodes)
    other = chain(args.nodes)[0]
    print(f"chain of {graph.n_nodes} nodes, {graph.n_edges} edges")
    show("first call, ancestors(root)", once(lambda: graph.ancestors(root)))
    show("first call, ancestors(end)", once(lambda: other.ancestors(end)))
    assert graph.ancestors(root) == [] and graph.ancestors(second) == [root]
    assert len(graph.ancestors(end)) == args.nodes - 1

    root_time = per_call(lambda: graph.ancestors(root), args.repeat)
    near_time = per_call(lambda: graph.ancestors(second), args.repeat)
    end_time = per_call(lambda: graph.ancestors(end), args.repeat)
    show("steady, ancestors(root) (answer: 0 ids)", root_time)
    show("steady, ancestors(second) (answer: 1 id)", near_time)
    show(f"steady, ancestors(end) (answer: {args.nodes - 1} ids)", end_time)
    print(f"root / end {100 * root_time / end_time:.4f}% (target at most 2%)")


if __name__ == "__main__":
    main()
