"""Lineage builder, graph, audit events and rendering, checked against an independent model
of the fingerprints written here in Python."""

import struct

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from tarvel_osgrim import _tarvel_osgrim as m

MASK = (1 << 64) - 1
IMPRESSION, IDEA, GRAPH, EDGE, AUDIT = (
    0x1A1AC0DE00020002,
    0xDEADBEEF00030003,
    0xC0DEC0DE00040004,
    0xEDEDEDED00050005,
    0xA0A0A0A000060006,
)


def splitmix64(x):
    z = (x + 0x9E3779B97F4A7C15) & MASK
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return z ^ (z >> 31)


def hash_bytes(seed, data):
    h = splitmix64(seed ^ len(data))
    for i in range(0, len(data), 8):
        h = splitmix64(h ^ int.from_bytes(data[i : i + 8], "little"))
    return h


def compose(seed, label, parts):
    return hash_bytes(seed, label.encode() + b"\0" + b"".join(struct.pack("<Q", p) for p in parts))


def impression_id(source, kind="dataset", n_rows=0, columns=()):
    joined = b"\x1f".join(sorted(c.encode() for c in columns))
    parts = [hash_bytes(IMPRESSION, x) for x in (source.encode(), kind.encode())]
    parts += [hash_bytes(IMPRESSION, struct.pack("<Q", n_rows)), hash_bytes(IMPRESSION, joined)]
    return compose(IMPRESSION, "impression", parts)


def idea_id(name, op_id, parents, params=None, seed=None):
    data = op_id.encode() + b"\0"
    for key, value in sorted((k.encode(), v.encode()) for k, v in (params or {}).items()):
        data += key + b"=" + value + b"\x1e"
    if seed is not None:
        data += struct.pack("<Q", seed)
    parts = [hash_bytes(IDEA, name.encode()), hash_bytes(IDEA, data)] + sorted(parents)
    return compose(IDEA, "idea", parts)


def audit_id(run_label, seq, kind, subject_id, note):
    h = lambda text: hash_bytes(AUDIT, text.encode())  # noqa: E731
    parts = [h(run_label), hash_bytes(AUDIT, struct.pack("<Q", seq)), h(kind), subject_id, h(note)]
    return compose(AUDIT, "audit", parts)


def test_model_matches_the_eight_byte_shortcut_constants():
    # The first step of hashing 8 bytes is splitmix64(seed ^ 8), a constant per domain.
    assert splitmix64(IMPRESSION ^ 8) == 0x10F02408CF0A3CF9
    assert splitmix64(AUDIT ^ 8) == 0xCB99B667D0ADC14A
    assert hash_bytes(0xF1EDBEEF00010001, b"abc") == 0x76ABF46CC1BABEBD


def test_small_graph_ids_and_root():
    b = m.LineageBuilder("run-1")
    a = b.add_impression("s3://raw/users.parquet", "dataset", 1000, ["id", "email", "age"])
    c = b.add_impression("age", kind="column", n_rows=1000)
    d = b.add_idea("adults", "filter", [a, c], {"expr": "age >= 18"}, seed=7)
    assert a == impression_id("s3://raw/users.parquet", "dataset", 1000, ["age", "email", "id"])
    assert c == impression_id("age", "column", 1000)
    assert d == idea_id("adults", "filter", [a, c], {"expr": "age >= 18"}, 7)

    g = b.finish()
    edges = sorted((p, d, "filter") for p in (a, c))
    edge_ids = [compose(EDGE, op, [p, ch]) for p, ch, op in edges]
    assert g.root_fingerprint == compose(GRAPH, "graph", sorted([a, c, d]) + edge_ids)
    assert (g.n_nodes, g.n_edges, g.n_audit_events) == (3, 2, 3)
    assert g.ancestors(d) == sorted([a, c])
    assert g.ancestors(a) == []
    assert g.ancestors(12345) == []
    assert g.is_acyclic()
    assert g.validate_audit_monotonic() is None


texts = st.text(max_size=20)


@settings(max_examples=60, deadline=None)
@given(
    source=texts,
    kind=st.sampled_from(["dataset", "column", "row", "schema"]),
    n_rows=st.integers(0, (1 << 64) - 1),
    columns=st.lists(texts.filter(lambda t: "\x1f" not in t), max_size=5),
    name=texts,
    op_id=texts.filter(lambda t: "\0" not in t),
    params=st.dictionaries(
        texts.filter(lambda t: "=" not in t and "\x1e" not in t),
        texts.filter(lambda t: "\x1e" not in t),
        max_size=4,
    ),
    seed=st.none() | st.integers(0, (1 << 64) - 1),
)
def test_ids_follow_the_model(source, kind, n_rows, columns, name, op_id, params, seed):
    b = m.LineageBuilder("r")
    imp = b.add_impression(source, kind, n_rows, columns)
    assert imp == impression_id(source, kind, n_rows, columns)
    assert b.add_impression(source, kind, n_rows, list(reversed(columns))) == imp
    assert b.add_idea(name, op_id, [imp], params, seed) == idea_id(name, op_id, [imp], params, seed)


def test_repeated_additions_write_one_audit_event():
    b = m.LineageBuilder("run")
    a = b.add_impression("src", columns=["x", "y"])
    assert b.add_impression("src", "dataset", 0, ("y", "x")) == a
    assert b.add_impression("src", columns=[]) != a
    assert b.add_impression("t") == b.add_impression("t", columns=[])
    d = b.add_idea("d", "op", [a])
    assert b.add_idea("d", "op", [a], {}, None) == d
    b.audit_note("review", 255, "looked")
    g = b.finish()
    assert (g.n_nodes, g.n_edges, g.n_audit_events) == (4, 1, 5)
    audit = g.emit_text().split("audit:\n")[1].splitlines()
    assert [line.split(" subject=")[0] for line in audit] == [
        "  - seq=0 kind=impression",
        "  - seq=1 kind=impression",
        "  - seq=2 kind=impression",
        "  - seq=3 kind=idea",
        "  - seq=4 kind=review",
    ]
    # An id below 2^60 keeps its leading zeros.
    assert audit[-1] == "  - seq=4 kind=review subject=00000000000000ff note=looked"


def test_idea_identity():
    b = m.LineageBuilder("run")
    p, q = b.add_impression("p"), b.add_impression("q")
    base = b.add_idea("n", "join", [p, q], {"b": "2", "a": "1"})
    assert b.add_idea("n", "join", [q, p], {"a": "1", "b": "2"}) == base
    assert b.add_idea("n", "op", []) == b.add_idea("n", "op", [], {}) == idea_id("n", "op", [])
    assert b.add_idea("n", "op", [], seed=0) != b.add_idea("n", "op", [])
    assert b.add_idea("n", "op", [], {"a": "b=c"}) == idea_id("n", "op", [], {"a": "b=c"})

    twice = b.add_idea("n", "join", [p, q, p], {"a": "1", "b": "2"})
    assert twice != base
    g = b.finish()
    assert g.ancestors(twice) == sorted([p, q])
    # base, twice: two edges each; "n"/"op": none.
    assert g.n_edges == 4


def test_unknown_parent_names_the_smallest_missing_one_and_stores_nothing():
    b = m.LineageBuilder("run")
    a = b.add_impression("a")
    missing = [a ^ 1, 7, 1 << 63]
    with pytest.raises(ValueError) as err:
        b.add_idea("x", "op", [a] + missing)
    assert str(err.value) == "UnknownParent(FingerprintId(7))"
    g = b.finish()
    assert (g.n_nodes, g.n_edges, g.n_audit_events) == (1, 0, 1)


BAD_TEXTS = [
    (
        "add_impression",
        ("s", "dataset", 0, ["ok", "a\x1fb"]),
        'column name "a\\u{1f}b" must not contain the unit separator U+001F',
    ),
    (
        "add_idea",
        ("n", "op", [], {"a=b": "c"}),
        'params key "a=b" must not contain "=" or the record separator U+001E',
    ),
    (
        "add_idea",
        ("n", "op", [], {"k\x1e": "c"}),
        'params key "k\\u{1e}" must not contain "=" or the record separator U+001E',
    ),
    (
        "add_idea",
        ("n", "op", [], {"k": "v\x1e"}),
        'params value "v\\u{1e}" of key "k" must not contain the record separator U+001E',
    ),
    ("add_idea", ("n", "f\0x", []), 'op_id "f\\0x" must not contain the NUL character'),
]


@pytest.mark.parametrize("method, args, message", BAD_TEXTS)
def test_texts_that_would_make_ids_ambiguous_are_refused(method, args, message):
    b = m.LineageBuilder("run")
    with pytest.raises(ValueError) as err:
        getattr(b, method)(*args)
    assert str(err.value) == message
    assert b.finish().n_audit_events == 0


def test_params_that_once_collided_now_differ_or_fail():
    b = m.LineageBuilder("run")
    first = b.add_idea("n", "op", [], {"a": "b=c"})
    with pytest.raises(ValueError):
        b.add_idea("n", "op", [], {"a=b": "c"})
    assert b.add_idea("n", "op", [], {"a": "b", "c": "d"}) != first
    assert b.finish().n_nodes == 2


def test_a_different_idea_under_an_existing_id_is_refused():
    # The seed's 8 bytes spell the params pair a=bcdef, so both ideas hash to one id; the
    # second must not silently come back as the first with its params lost.
    seed = int.from_bytes(b"a=bcdef\x1e", "little")
    assert idea_id("n", "op", [], seed=seed) == idea_id("n", "op", [], {"a": "bcdef"})
    b = m.LineageBuilder("run")
    first = b.add_idea("n", "op", [], seed=seed)
    with pytest.raises(ValueError) as err:
        b.add_idea("n", "op", [], {"a": "bcdef"})
    assert str(err.value) == f"DuplicateNode(FingerprintId({first}))"
    assert b.add_idea("n", "op", [], seed=seed) == first
    assert b.finish().n_audit_events == 1


FINISHED_CALLS = [
    ("add_impression", ("s",)),
    ("add_idea", ("n", "op", [])),
    ("audit_note", ("k", 1, "n")),
    ("finish", ()),
    # Texts that an open builder refuses are not looked at once it is finished.
    ("add_impression", ("s", "dataset", 0, ["a\x1fb"])),
    ("add_idea", ("n", "op\x00x", [])),
    ("add_idea", ("n", "op", [], {"a=b": "v"})),
    ("add_idea", ("n", "op", [], {"k": "v\x1e"})),
]


@pytest.mark.parametrize("method, args", FINISHED_CALLS)
def test_every_method_refuses_a_finished_builder(method, args):
    b = m.LineageBuilder("run")
    b.finish()
    with pytest.raises(ValueError, match="^LineageBuilder already finished$"):
        getattr(b, method)(*args)


def test_unknown_kind_is_reported_before_the_finished_state():
    b = m.LineageBuilder("run")
    b.finish()
    with pytest.raises(ValueError) as err:
        b.add_impression("s", "Dataset")
    assert str(err.value) == "unknown impression kind `Dataset`; expected dataset/column/row/schema"


ARGUMENT_ERRORS = [
    ("add_impression", (None,), {}, TypeError, "argument 'source'"),
    ("add_impression", ("s", None), {}, TypeError, "argument 'kind'"),
    ("add_impression", ("s",), {"n_rows": None}, TypeError, "argument 'n_rows'"),
    ("add_impression", ("s",), {"n_rows": 1.0}, TypeError, "argument 'n_rows'"),
    ("add_impression", ("s",), {"n_rows": -1}, OverflowError, None),
    ("add_impression", ("s",), {"n_rows": 1 << 64}, OverflowError, None),
    ("add_impression", ("s",), {"columns": None}, TypeError, "argument 'columns'"),
    ("add_impression", ("s",), {"columns": "ab"}, TypeError, "argument 'columns'"),
    ("add_impression", ("s",), {"columns": ["a", 1]}, TypeError, "argument 'columns'"),
    ("add_impression", ("s",), {"columns": {"a"}}, TypeError, "argument 'columns'"),
    ("add_impression", (), {}, TypeError, "missing 1 required positional argument: 'source'"),
    ("add_impression", ("s",), {"rows": 1}, TypeError, "unexpected keyword argument 'rows'"),
    ("add_idea", ("n", "op", None), {}, TypeError, "argument 'parents'"),
    ("add_idea", ("n", "op", ["1"]), {}, TypeError, "argument 'parents'"),
    ("add_idea", ("n", "op", [-1]), {}, OverflowError, None),
    ("add_idea", ("n", "op", []), {"params": [("a", "b")]}, TypeError, "argument 'params'"),
    ("add_idea", ("n", "op", []), {"params": {"a": 1}}, TypeError, "argument 'params'"),
    ("add_idea", ("n", "op", []), {"params": {1: "a"}}, TypeError, "argument 'params'"),
    ("add_idea", ("n", "op", []), {"seed": -1}, OverflowError, None),
    ("add_idea", ("n", "op", []), {"seed": "1"}, TypeError, "argument 'seed'"),
    ("audit_note", ("k", -5, "n"), {}, OverflowError, None),
    ("audit_note", ("k", 1, None), {}, TypeError, "argument 'note'"),
]


@pytest.mark.parametrize("method, args, kwargs, error, text", ARGUMENT_ERRORS)
def test_argument_errors_leave_the_builder_unchanged(method, args, kwargs, error, text):
    b = m.LineageBuilder("run")
    with pytest.raises(error) as err:
        getattr(b, method)(*args, **kwargs)
    if text is not None:
        assert text in str(err.value)
    assert b.finish().n_audit_events == 0


def test_constructor():
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'run_label'"):
        m.LineageBuilder()
    with pytest.raises(TypeError, match="argument 'run_label'"):
        m.LineageBuilder(None)
    assert m.LineageBuilder(run_label="kw").finish().emit_text().startswith(
        "# Osgrim Lineage Graph\nrun_label: kw\n"
    )


def test_nested_call_on_the_same_builder_is_refused():
    b = m.LineageBuilder("run")
    a = b.add_impression("a")
    inner = []

    class Reentrant:
        def __index__(self):
            try:
                b.add_impression("inner")
            except RuntimeError as exc:
                inner.append(str(exc))
            return a

    b.add_idea("x", "op", [Reentrant()])
    assert inner == ["Already borrowed"]
    assert b.finish().n_nodes == 2


def test_empty_graph_renders_six_lines_each():
    g = m.LineageBuilder("run").finish()
    root = f"{compose(GRAPH, 'graph', []):016x}"
    assert g.root_fingerprint == compose(GRAPH, "graph", [])
    assert (g.n_nodes, g.n_edges, g.n_audit_events) == (0, 0, 0)
    assert g.ancestors(0) == [] and g.is_acyclic()
    text = g.emit_text()
    assert text == f"# Osgrim Lineage Graph\nrun_label: run\nroot: {root}\nnodes:\nedges:\naudit:\n"
    mermaid = g.emit_mermaid()
    assert mermaid.splitlines() == [
        "```{mermaid}",
        '%%| fig-cap: "Osgrim lineage graph for run."',
        "flowchart LR",
        "    classDef imp fill:#e8f4fd,stroke:#2196F3,stroke-width:2px",
        "    classDef idea fill:#fff3e0,stroke:#FF9800,stroke-width:1px",
        "```",
    ]
    assert mermaid.endswith("```\n")


def test_hostile_texts_stay_on_one_mermaid_line():
    b = m.LineageBuilder('run "x"\r\nclick')
    source = 'a"b\nc\r    click n1 call alert()'
    a = b.add_impression(source, n_rows=3)
    i = b.add_idea('na"me\r', 'op\n"x"', [a])
    g = b.finish()
    ha, hi = f"{a:016x}", f"{i:016x}"
    # The text form writes texts as they are.
    assert f"source={source} schema=" in g.emit_text()
    lines = g.emit_mermaid().split("\n")
    assert lines[1] == '%%| fig-cap: "Osgrim lineage graph for run &quot;x&quot;  click."'
    assert f'    n{ha}[("a&quot;b c     click n1 call alert()<br/>id={ha}<br/>n_rows=3")]:::imp' in lines
    assert f'    n{hi}(["na&quot;me <br/>op=op &quot;x&quot;<br/>id={hi}"]):::idea' in lines
    assert f'    n{ha} -->|"op &quot;x&quot;"| n{hi}' in lines
    assert len(lines) == 3 + 2 + 1 + 2 + 1 + 1  # head, nodes, edge, classes, fence, final ""


def test_building_order_changes_only_the_audit_lines():
    def build(order):
        b = m.LineageBuilder("run")
        ids = {}
        for source in order:
            ids[source] = b.add_impression(source)
        b.add_idea("joined", "join", sorted(ids.values()))
        return b.finish()

    g1, g2 = build(["a", "b", "c"]), build(["c", "a", "b"])
    assert g1.root_fingerprint == g2.root_fingerprint
    t1, t2 = g1.emit_text(), g2.emit_text()
    assert t1.split("audit:")[0] == t2.split("audit:")[0]
    assert t1 != t2
    assert g1.emit_mermaid() == g2.emit_mermaid() == build(["a", "b", "c"]).emit_mermaid()


def test_make_audit_event():
    args = ("run", 3, "note", 0xABC, "hello")
    e = m.make_audit_event(*args)
    assert isinstance(e, m.AuditEvent)
    assert (e.run_label, e.seq, e.kind, e.subject_id, e.note) == args
    assert e.id == audit_id(*args) == m.make_audit_event(*args).id
    changed = [("run2", 3, "note", 0xABC, "hello"), ("run", 4, "note", 0xABC, "hello"),
               ("run", 3, "nota", 0xABC, "hello"), ("run", 3, "note", 0xABD, "hello"),
               ("run", 3, "note", 0xABC, "hellO")]
    assert len({m.make_audit_event(*c).id for c in changed} | {e.id}) == 6
    for seq in (0, (1 << 64) - 1):
        assert m.make_audit_event("r", seq, "k", 0, "n").id == audit_id("r", seq, "k", 0, "n")
    kw = m.make_audit_event(note="n", subject_id=1, kind="k", seq=2, run_label="r")
    assert kw.id == audit_id("r", 2, "k", 1, "n")


@pytest.mark.parametrize(
    "callable_, doc",
    [
        (
            m.make_audit_event,
            "Construct an audit event. Monotonicity (seq strictly increasing per\n"
            "run_label) is the caller's responsibility \u2014 use `LineageBuilder` for\n"
            "automatic seq assignment, or validate via `LineageGraph.validate_audit_monotonic`.",
        ),
        (
            m.LineageBuilder.add_impression,
            "Add a leaf impression (a source dataset/table/event).\n"
            "\n"
            "Returns the fingerprint id as `int` (use it as the `parent` for ideas\n"
            "built on top of this impression).",
        ),
        (
            m.LineageBuilder.add_idea,
            "Add a derived idea node with a transformation record.\n"
            "\n"
            "`parents` is a list of parent fingerprint ids (returned by previous\n"
            "`add_impression` / `add_idea` calls). `op_id` is the operation\n"
            'identifier (e.g. "filter", "join", "select"); `params` is an optional\n'
            "dict of stable-string parameters used in fingerprinting.",
        ),
        (
            m.LineageGraph.ancestors,
            "Reachable ancestor set of `node_id`. Returns a sorted list of u64 ids.",
        ),
    ],
    ids=["make_audit_event", "add_impression", "add_idea", "ancestors"],
)
def test_docstrings(callable_, doc):
    assert callable_.__doc__ == doc


@pytest.mark.parametrize(
    "args, error, text",
    [
        (("r", -1, "k", 0, "n"), OverflowError, None),
        (("r", 1.5, "k", 0, "n"), TypeError, "argument 'seq'"),
        ((None, 1, "k", 0, "n"), TypeError, "argument 'run_label'"),
        (("r", 1, "k", 0), TypeError, "missing 1 required positional argument: 'note'"),
    ],
)
def test_make_audit_event_errors(args, error, text):
    with pytest.raises(error) as err:
        m.make_audit_event(*args)
    if text is not None:
        assert text in str(err.value)


def test_audit_lines_follow_the_building_order_of_nodes_and_notes():
    b = m.LineageBuilder("run")
    a = b.add_impression("a")
    b.audit_note("custom", a, "checked")
    lines = b.finish().emit_text().split("audit:\n")[1].splitlines()
    assert lines == [
        f"  - seq=0 kind=impression subject={a:016x} note=added impression",
        f"  - seq=1 kind=custom subject={a:016x} note=checked",
    ]


def test_graph_and_event_properties_are_read_only():
    g = m.LineageBuilder("run").finish()
    e = m.make_audit_event("r", 1, "k", 2, "n")
    with pytest.raises(AttributeError):
        g.n_nodes = 3
    with pytest.raises(AttributeError):
        e.seq = 3
