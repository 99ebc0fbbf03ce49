"""Text columns from str lists: what each cell holds after conversion, and how the checks that
read texts through one dictionary per column count them."""

import json
from collections import Counter

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from tarvel_osgrim import StreamingValidator, validate_dataframe

BUILTIN_SENTINELS = {"?", "NA", "N/A", "NULL", "null", "nan", "NaN", "None", "-", ""}

# Short texts that collide often, with non-ASCII, NUL bytes, sentinels and None among them.
cells = st.one_of(
    st.none(),
    st.sampled_from(["a", "A", "a ", "Zürich", "Zu\u0308rich", "a\x00b", "a\x00", "NA", "", "-"]),
    st.text(max_size=4),
)
# A list whose elements are all None converts to a Float column.
text_lists = st.lists(cells, min_size=1, max_size=40).filter(
    lambda v: any(x is not None for x in v)
)


def findings(values):
    return json.loads(validate_dataframe({"s": values}).to_json())["findings"]


def one(found, code):
    hits = [f for f in found if f["code"] == code]
    assert len(hits) <= 1
    return hits[0] if hits else None


def evidence(finding, label):
    return next(e["value"] for e in finding["evidence"] if e["label"] == label)


@settings(max_examples=150, deadline=None)
@given(text_lists)
def test_equal_texts_and_sentinels_are_counted_by_their_bytes(values):
    texts = ["" if v is None else v for v in values]
    counts = Counter(texts)
    found = findings(values)

    dup_rows = len(texts) - len(counts)
    groups = sum(1 for c in counts.values() if c >= 2)
    e9003 = one(found, "E9003")
    if dup_rows == 0:
        assert e9003 is None
    else:
        assert e9003["message"] == f"{dup_rows} duplicate rows across {groups} groups"

    n_sentinel = sum(c for t, c in counts.items() if t in BUILTIN_SENTINELS)
    e9008 = one(found, "E9008")
    if n_sentinel == 0:
        assert e9008 is None
    else:
        assert evidence(e9008, "n_sentinel_rows") == n_sentinel

    e9010 = one(found, "E9010")
    assert (e9010 is not None) == (len(counts) < 2)


def test_cells_keep_their_bytes():
    # Personal-data samples quote the matching values verbatim, smallest first, with counts.
    values = ["zoe+1@example.com", None, "a@b.co", "zoë"] * 4 + ["x@y.org", "a@b.c"]
    e9090 = one(findings(values), "E9090")
    assert evidence(e9090, "n_pii_hits") == 9
    assert evidence(e9090, "sample") == '"a@b.co":4; "x@y.org":1; "zoe+1@example.com":4'


def test_a_lone_surrogate_cannot_be_converted():
    with pytest.raises(ValueError) as info:
        validate_dataframe({"c": ["ok", "\ud800"]})
    assert str(info.value).startswith("column `c`: UnicodeEncodeError: ")


@settings(max_examples=60, deadline=None)
@given(
    st.lists(text_lists, min_size=1, max_size=5),
    st.integers(min_value=1, max_value=40),
)
def test_streamed_text_chunks_keep_the_first_rows_in_order(chunks, cap):
    sv = StreamingValidator("t", {"sample_cap": cap})
    for chunk in chunks:
        sv.ingest_chunk({"s": chunk})
    # None is the empty text in a Str column (and a leading None alone would make a Float one).
    rows = ["" if v is None else v for chunk in chunks for v in chunk][:cap]
    expected = validate_dataframe({"s": rows}, label="t").to_json()
    assert sv.into_report().to_json() == expected
