import json
import math

import numpy as np
import pytest

from tarvel_osgrim import _tarvel_osgrim as m

SV = m.StreamingValidator


def streamed(chunks, label="dataset", config=None, options=None):
    sv = SV(label, config)
    for chunk in chunks:
        sv.ingest_chunk(chunk)
    return sv.into_report(options)


def input_of(report):
    return json.loads(report.to_json())["input"]


def test_nothing_ingested_gives_an_empty_dataset_report():
    report = SV().into_report()
    assert (report.n_rows, report.n_cols) == (0, 0)
    assert input_of(report)["dataset_label"] == "dataset"


B = np.bool_
A = np.array
NAN = math.nan

# (config, chunks, the frame the stream must rebuild to)
REBUILD_CASES = {
    "arrival-order": (None, [{"a": [1, 2, 3]}, {"a": [4, 5]}], {"a": [1, 2, 3, 4, 5]}),
    "cap-truncates": ({"sample_cap": 2}, [{"a": [1, 2, 3, 4, 5]}], {"a": [1, 2]}),
    "float-nan-and-str": (
        {"sample_cap": 3},
        [{"f": A([NAN, 1.5]), "s": ["x", None]}, {"f": A([2.5, 3.5]), "s": ["y", "z"]}],
        {"f": [NAN, 1.5, 2.5], "s": ["x", "", "y"]},
    ),
    "bool-trues-first": (None, [{"b": A([True, False, True])}], {"b": A([True, True, False])}),
    "bool-list": (None, [{"b": [B(False), None, B(True)]}], {"b": A([True, False, False])}),
    # Longer than the cap: the Bool column keeps the common length, 3 of 10 true -> 1 of 4.
    "long-stream-mixed": (
        {"sample_cap": 4},
        [
            {"i": np.arange(5), "b": A([True, False, False, True, False])},
            {"i": np.arange(5, 10), "b": A([False, True, False, False, False])},
        ],
        {"i": [0, 1, 2, 3], "b": A([True, False, False, False])},
    ),
    # 1 of 10 true -> 0 of 4: the kept column is constant, as the stream nearly is.
    "long-stream-rare-true": (
        {"sample_cap": 4},
        [{"i": np.arange(10), "b": A([True] + [False] * 9)}],
        {"i": [0, 1, 2, 3], "b": A([False] * 4)},
    ),
    "long-stream-bool-only": (
        {"sample_cap": 4},
        [{"b": A([True] * 6 + [False] * 4)}],
        {"b": A([True, True, False, False])},
    ),
}


# The streamed report must equal the one-shot report of the frame the stream rebuilds to.
@pytest.mark.parametrize(
    "config, chunks, rebuilt", list(REBUILD_CASES.values()), ids=list(REBUILD_CASES)
)
def test_stream_rebuilds_the_kept_samples(config, chunks, rebuilt):
    report = streamed(chunks, "s", config)
    assert report.to_json() == m.validate_dataframe(rebuilt, "s").to_json()


def test_long_stream_with_bool_column_reports_at_the_cap():
    sv = SV("long", {"sample_cap": 50})
    for k in range(10):
        x = np.arange(k * 40, k * 40 + 40, dtype=np.float64)
        sv.ingest_chunk({"x": x, "flag": np.arange(40) % 4 == 0})
    report = sv.into_report()
    assert (report.n_rows, report.n_cols) == (50, 2)


@pytest.mark.parametrize(
    "second, message",
    [
        ({"b": [1.0], "a": [1]}, 'column schema mismatch. expected ["a", "b"], got ["b", "a"]'),
        ({}, 'column schema mismatch. expected ["a", "b"], got []'),
        (
            {"a": [1], "b\n": [1.0]},
            'column schema mismatch. expected ["a", "b"], got ["a", "b\\n"]',
        ),
        ({"a": [1.5], "b": [1.0]}, "column type changed mid-stream"),
        ({"a": [None], "b": [1.0]}, "column type changed mid-stream"),
        # The first column fits; the refusal of the second must not keep its value.
        ({"a": [99], "b": ["text"]}, "column type changed mid-stream"),
    ],
)
def test_refused_chunk_raises_and_changes_nothing(second, message):
    sv = SV("s")
    sv.ingest_chunk({"a": [1, 2], "b": [0.5, 0.25]})
    with pytest.raises(ValueError) as err:
        sv.ingest_chunk(second)
    assert str(err.value) == "ingest_chunk: " + message
    sv.ingest_chunk({"a": [3], "b": [0.75]})
    expected = m.validate_dataframe({"a": [1, 2, 3], "b": [0.5, 0.25, 0.75]}, "s")
    assert sv.into_report().to_json() == expected.to_json()


def test_empty_first_chunk_leaves_the_schema_open():
    report = streamed([{}, {"a": [1, 2]}, {"a": [3]}])
    assert (report.n_rows, report.n_cols) == (3, 1)


@pytest.mark.parametrize(
    "chunk, error, text",
    [
        ([("a", [1])], TypeError, "argument 'chunk'"),
        (
            {"a": [{}]},
            ValueError,
            "column `a`: TypeError: column list element type not supported: dict",
        ),
        ({"a": [1], "b": [1, 2]}, ValueError, "DataFrame::from_columns failed: "),
    ],
)
def test_chunk_conversion_errors_pass_through_and_leave_it_usable(chunk, error, text):
    sv = SV()
    with pytest.raises(error) as err:
        sv.ingest_chunk(chunk)
    assert text in str(err.value)
    assert not str(err.value).startswith("ingest_chunk: ")
    sv.ingest_chunk({"a": [1]})
    assert sv.into_report().n_rows == 1


def test_finalised_validator_refuses_every_later_call():
    sv = SV()
    sv.ingest_chunk({"a": [1]})
    sv.into_report()
    for call in (sv.into_report, lambda: sv.ingest_chunk({"a": [1]}), lambda: sv.into_report({})):
        with pytest.raises(ValueError, match="^StreamingValidator already finalized$"):
            call()
    # Argument checks and chunk conversion still come first.
    with pytest.raises(TypeError, match="argument 'chunk'"):
        sv.ingest_chunk(5)
    with pytest.raises(ValueError, match="^column `a`"):
        sv.ingest_chunk({"a": [{}]})
    with pytest.raises(TypeError, match="argument 'options'"):
        sv.into_report([])


@pytest.mark.parametrize(
    "options, label",
    [
        (None, "orders"),
        ({}, "stream"),
        ({"config": {"anything": 1}}, "stream"),
        ({"dataset_label": "x"}, "x"),
        ({"dataset_label": ""}, "orders"),
    ],
)
def test_report_label(options, label):
    report = streamed([{"a": [1, 2]}], "orders", options=options)
    assert input_of(report)["dataset_label"] == label


def test_options_null_masks_reach_the_validation():
    sv = SV()
    sv.ingest_chunk({"a": [1.0, 2.0, 3.0]})
    masked = sv.into_report({"null_masks": {"a": [0]}})
    options = {"null_masks": {"a": [0]}, "dataset_label": "stream"}
    plain = m.validate_dataframe({"a": [1.0, 2.0, 3.0]}, options=options)
    assert masked.to_json() == plain.to_json()


def test_bad_options_content_finalises_but_a_non_dict_does_not():
    sv = SV()
    sv.ingest_chunk({"a": [1]})
    with pytest.raises(TypeError, match="argument 'options'"):
        sv.into_report([("config", 5)])
    sv.ingest_chunk({"a": [2]})
    with pytest.raises(TypeError, match="^validate options `config` must be a dict$"):
        sv.into_report({"config": 5})
    with pytest.raises(ValueError, match="^StreamingValidator already finalized$"):
        sv.into_report()


@pytest.mark.parametrize(
    "args, kwargs, error, text",
    [
        ((), {"config": {"sample_cap": -1}}, OverflowError, None),
        ((), {"config": {"distinct_cap": 2**64}}, OverflowError, None),
        ((), {"config": {"sample_cap": None}}, TypeError, None),
        ((), {"config": {"sample_cap": 2.0}}, TypeError, None),
        ((None,), {}, TypeError, "argument 'label'"),
        (("x", [("sample_cap", 1)]), {}, TypeError, "argument 'config'"),
        (("x", None, 3), {}, TypeError, None),
        ((), {"cap": 3}, TypeError, None),
    ],
)
def test_constructor_errors(args, kwargs, error, text):
    with pytest.raises(error) as err:
        SV(*args, **kwargs)
    if text is not None:
        assert text in str(err.value)


def test_constructor_accepts_keywords_and_ignores_other_config_keys():
    sv = SV(config={"sample_cap": 1, "distinct_cap": 0, "other": "ignored"}, label="kw")
    sv.ingest_chunk({"a": [5, 6, 7]})
    report = sv.into_report()
    assert report.n_rows == 1
    assert input_of(report)["dataset_label"] == "kw"


def test_nested_call_on_the_same_validator_is_refused():
    sv = SV()
    inner = []

    class Reentrant:
        def __index__(self):
            try:
                sv.ingest_chunk({"a": [1]})
            except RuntimeError as exc:
                inner.append(str(exc))
            return 1

    sv.ingest_chunk({"a": [Reentrant()]})
    assert inner and all(text == "Already borrowed" for text in inner)
    # The outer call went through; the nested one folded nothing in.
    assert sv.into_report().n_rows == 1


def test_signatures():
    import inspect

    assert str(inspect.signature(SV.ingest_chunk)) == "(self, /, chunk)"
    assert str(inspect.signature(SV.into_report)) == "(self, /, options=None)"
    assert SV.__text_signature__ == '(label="dataset", config=None)'
    assert SV.__module__ == "tarvel_osgrim"


def test_uninitialised_object_refuses_calls_and_init_starts_over():
    sv = SV.__new__(SV)
    with pytest.raises(TypeError, match="not initialized"):
        sv.ingest_chunk({"a": [1]})
    sv.__init__("late", {"sample_cap": 1})
    sv.ingest_chunk({"a": [1, 2]})
    sv.__init__("again")
    sv.ingest_chunk({"b": [1.0]})
    assert input_of(sv.into_report()) == {
        "dataset_label": "again",
        "n_rows": 1,
        "n_cols": 1,
        "column_types": {"b": "Float"},
    }
