"""compare_drift, its configuration dict and the InductionRiskReport object."""

import inspect
import json
import math

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from tarvel_osgrim import InductionRiskReport, compare_drift

RNG = np.random.default_rng(3)
TRAIN = {
    "x": RNG.normal(0.0, 1.0, 200),
    "n": RNG.integers(0, 10, 200),
    "s": [f"level{k}" for k in RNG.integers(0, 5, 200)],
}
TEST = {
    "x": RNG.normal(3.0, 2.0, 200),
    "n": RNG.integers(0, 10, 200),
    "s": [f"level{k}" for k in RNG.integers(0, 8, 200)],
    "extra": [1.0] * 200,
}


def snapshot(report):
    return (
        report.n_train,
        report.n_test,
        report.shared_columns,
        report.train_only_columns,
        report.test_only_columns,
        report.n_findings,
        report.finding_codes(),
        report.to_json(),
        repr(report),
    )


def test_members():
    r = compare_drift(TRAIN, TEST)
    assert isinstance(r, InductionRiskReport)
    assert (r.n_train, r.n_test) == (200, 200)
    assert r.shared_columns == ["n", "s", "x"]
    assert r.train_only_columns == []
    assert r.test_only_columns == ["extra"]
    codes = r.finding_codes()
    assert len(codes) == r.n_findings
    assert {"E9038", "E9030", "E9039", "E9034"} <= set(codes)
    assert json.loads(r.to_json()) == {
        "n_train": 200,
        "n_test": 200,
        "shared_columns": ["n", "s", "x"],
        "n_findings": r.n_findings,
    }
    assert repr(r) == f"<InductionRiskReport n_train=200 n_test=200 n_findings={r.n_findings}>"
    # Lists are new on every read.
    r.shared_columns.append("mutated")
    assert r.shared_columns == ["n", "s", "x"]
    assert r.finding_codes() is not r.finding_codes()


def test_same_input_same_report():
    assert snapshot(compare_drift(TRAIN, TEST)) == snapshot(compare_drift(dict(TRAIN), dict(TEST)))


def test_defaults_and_ignored_settings():
    base = snapshot(compare_drift(TRAIN, TEST))
    assert snapshot(compare_drift(TRAIN, TEST, None)) == base
    assert snapshot(compare_drift(train=TRAIN, test=TEST, drift_config={})) == base
    assert snapshot(compare_drift(TRAIN, TEST, {"n_bins": 3, "psi_warn": 0.0, "psi_error": 9})) == base
    assert snapshot(compare_drift(TRAIN, TEST, {"unknown": "x"})) == base


class Real:
    def __float__(self):
        return 0.5


@pytest.mark.parametrize(
    "config, codes_changed",
    [
        ({"ks_d_warn": 1, "ks_d_error": 1}, True),  # an int is accepted as a float
        ({"ks_d_warn": Real(), "ks_d_error": Real()}, True),  # __float__ is accepted; D = 0.2
        ({"small_sample_threshold": 201}, True),
        ({"small_sample_threshold": np.uint64(3)}, False),
    ],
)
def test_settings_are_read(config, codes_changed):
    train = {"x": np.arange(200.0)}
    test = {"x": np.arange(200.0) + 40}
    before = compare_drift(train, test).finding_codes()
    after = compare_drift(train, test, config).finding_codes()
    assert (before != after) == codes_changed


@pytest.mark.parametrize(
    "config, error",
    [
        ({"small_sample_threshold": -1}, OverflowError),
        ({"small_sample_threshold": 2**64}, OverflowError),
        ({"entropy_min_distinct": 2.5}, TypeError),
        ({"ks_d_warn": "0.1"}, TypeError),
        ({"ks_d_warn": None}, TypeError),
        ({"mean_shift_warn": [0.1]}, TypeError),
        ({"n_bins": -1}, OverflowError),  # read though unused
    ],
)
def test_setting_errors(config, error):
    with pytest.raises(error):
        compare_drift(TRAIN, TEST, config)


def test_first_failing_key_in_table_order_wins():
    config = {"entropy_min_distinct": -1, "mean_shift_warn": "x"}
    with pytest.raises(TypeError):
        compare_drift(TRAIN, TEST, config)


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: compare_drift([], TEST), "argument 'train': 'list' object cannot be converted to 'dict'"),
        (lambda: compare_drift(TRAIN, None), "argument 'test': 'NoneType' object cannot be converted to 'dict'"),
        # The config's type is checked before either frame is converted.
        (
            lambda: compare_drift({"a": [1, "x"]}, {}, [("ks_d_warn", 0.1)]),
            "argument 'drift_config': 'list' object cannot be converted to 'dict'",
        ),
        (lambda: InductionRiskReport(), "No constructor defined for InductionRiskReport"),
    ],
)
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_arity_errors():
    with pytest.raises(TypeError):
        compare_drift(TRAIN)
    with pytest.raises(TypeError):
        compare_drift(TRAIN, TEST, None, None)
    with pytest.raises(TypeError):
        compare_drift(TRAIN, TEST, config={})


def test_frame_errors_propagate():
    with pytest.raises(ValueError, match="ColumnLengthMismatch"):
        compare_drift(TRAIN, {"a": [1.0, 2.0], "b": [1.0]})
    # The training frame is converted first.
    with pytest.raises(ValueError, match=r"^column `bad`: "):
        compare_drift({"bad": [{}]}, {"a": [1.0], "b": [1.0, 2.0]})


def test_signature_and_docstring():
    assert str(inspect.signature(compare_drift)) == "(train, test, drift_config=None)"
    assert compare_drift.__doc__ == (
        "Compare two DataFrames (train vs test) and emit an InductionRiskReport."
    )
    assert InductionRiskReport.__module__ == "tarvel_osgrim"


def test_identical_frames_with_infinities_give_no_findings():
    x = np.array([np.inf, 1.0, 1.0, -np.inf, np.nan] + [2.0] * 35)
    frame = {"x": x, "i": list(range(40)), "b": np.arange(40) % 2 == 0, "s": ["a", "b"] * 20}
    r = compare_drift(frame, frame)
    assert r.finding_codes() == []
    assert compare_drift({"x": x[:5]}, {"x": x[:5]}).finding_codes() == ["E9036"]


def test_small_sample_and_one_sided_columns():
    r = compare_drift({"a": [1.0] * 5, "b": [1.0] * 5}, {"c": ["x"] * 3})
    assert repr(r) == "<InductionRiskReport n_train=5 n_test=3 n_findings=4>"
    assert r.finding_codes() == ["E9036", "E9037", "E9037", "E9038"]
    assert json.loads(r.to_json())["shared_columns"] == []

    empty = compare_drift({"a": [1.0]}, {})
    assert (empty.n_test, empty.finding_codes()) == (0, ["E9036", "E9037"])


def test_json_escapes_column_names():
    name = 'q"uote\\back\nline'
    r = compare_drift({name: [1.0] * 40}, {name: [1.0] * 40})
    text = r.to_json()
    assert json.loads(text)["shared_columns"] == [name]
    assert " " not in text


def test_report_outlives_its_input():
    train = {"x": np.arange(50.0)}
    r = compare_drift(train, {"x": np.arange(50.0) + 100})
    train["x"][:] = 0
    del train
    assert r.n_train == 50 and "E9039" in r.finding_codes()


@settings(max_examples=60, deadline=None)
@given(
    st.lists(st.floats(allow_nan=True, allow_infinity=True), min_size=0, max_size=40),
    st.lists(st.sampled_from(["a", "b", "", "é", "c"]), min_size=0, max_size=40),
)
def test_a_frame_never_drifts_from_itself(floats, texts):
    n = min(len(floats), len(texts))
    frame = {"f": floats[:n], "s": texts[:n]}
    codes = compare_drift(frame, frame, {"small_sample_threshold": 0}).finding_codes()
    assert codes == []


@settings(max_examples=80, deadline=None)
@given(
    st.lists(st.floats(-1e6, 1e6), min_size=2, max_size=30),
    st.lists(st.floats(-1e6, 1e6), min_size=2, max_size=30),
)
def test_ks_statistic_is_the_largest_ecdf_gap(a, b):
    a = [v + 0.0 for v in a]  # no -0.0: the walk orders it before +0.0
    b = [v + 0.0 for v in b]
    d = max(
        abs(sum(v <= p for v in a) / len(a) - sum(v <= p for v in b) / len(b))
        for p in set(a) | set(b)
    )

    def reported(warn):
        config = {"small_sample_threshold": 0, "ks_d_warn": warn, "ks_d_error": 2.0}
        return "E9039" in compare_drift({"x": a}, {"x": b}, config).finding_codes()

    assert reported(d)
    assert not reported(math.nextafter(d, math.inf))
