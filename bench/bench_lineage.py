"""Time of building, querying and rendering a large lineage graph.

Adds SOURCES impressions, then a chain of ideas where each joins the previous idea with one
source (so the last idea has every node as an ancestor), finishes the graph, and renders it.

    PYTHONPATH=<build>/pkg python bench/bench_lineage.py [--sources N]
"""

import argparse
import time

from tarvel_osgrim import _tarvel_osgrim as m


def timed(label, fn):
    start = time.perf_counter()
    result = fn()
    print(f"{label:<28} {time.perf_counter() - start:8.3f} s")
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sources", type=int, default=100_000)
    args = parser.parse_args()
    n = args.sources

    b = m.LineageBuilder("bench")

    def add_sources():
        return [
            b.add_impression(f"s3://bucket/part-{k}", "dataset", k, ["id", "ts", f"c{k % 7}"])
            for k in range(n)
        ]

    sources = timed(f"{n} impressions", add_sources)

    def add_chain():
        last = sources[0]
        for k, src in enumerate(sources[1:]):
            last = b.add_idea(f"step{k}", "join", [last, src], {"on": "id", "k": str(k)})
        return last

    last = timed(f"{n - 1} ideas", add_chain)
    graph = timed("finish", b.finish)
    print(f"nodes {graph.n_nodes}, edges {graph.n_edges}, audit events {graph.n_audit_events}")
    ancestors = timed("ancestors of the last idea", lambda: graph.ancestors(last))
    print(f"ancestors {len(ancestors)}")
    timed("ancestors, again", lambda: graph.ancestors(last))
    timed("is_acyclic", graph.is_acyclic)
    timed("validate_audit_monotonic", graph.validate_audit_monotonic)
    text = timed("emit_text", graph.emit_text)
    mermaid = timed("emit_mermaid", graph.emit_mermaid)
    print(f"text {len(text) / 1e6:.1f} MB, mermaid {len(mermaid) / 1e6:.1f} MB")


if __name__ == "__main__":
    main()
