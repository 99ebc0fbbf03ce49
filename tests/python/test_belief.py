"""belief_report, the BeliefReport object and validate_and_compare."""

import inspect
import json
import math

import numpy as np
import pytest

from tarvel_osgrim import (
    BeliefReport,
    InductionRiskReport,
    OsgrimReport,
    belief_report,
    emit_report_json,
    parse_report_json,
    validate_and_compare,
    validate_dataframe,
)

KEYS = [
    "overall",
    "schema",
    "missingness",
    "drift",
    "leakage",
    "lineage",
    "sample",
    "duplication",
    "constraint",
]
ATTRIBUTES = [k if k == "overall" else k + "_score" for k in KEYS]
DEFAULT_DRIFT = "drift_score = 1.0 by default (no comparison dataframe supplied)"


def frame(rows, seed=5):
    rng = np.random.default_rng(seed)
    return {
        "x": rng.normal(10.0, 2.0, rows),
        "k": rng.integers(0, 5, rows),
        "s": [f"v{i % 4}" for i in range(rows)],
    }


def scores(b):
    return [getattr(b, a) for a in ATTRIBUTES]


def test_score_dict_and_attributes_agree():
    b = belief_report(validate_dataframe(frame(50)))
    d = b.score_dict()
    assert list(d) == KEYS
    assert list(d.values()) == scores(b)
    assert all(isinstance(v, float) and 0.0 <= v <= 1.0 for v in d.values())
    assert b.overall == sum(scores(b)[1:]) * 0.125
    assert b.score_dict() is not d


@pytest.mark.parametrize("rows, sample", [(100, 0.90079), (10, 0.20630), (30, 0.50000)])
def test_sample_score(rows, sample):
    assert round(belief_report(validate_dataframe(frame(rows))).sample_score, 5) == sample


def test_empty_report():
    b = belief_report(validate_dataframe({}))
    assert b.score_dict() == dict.fromkeys(KEYS, 1.0) | {"sample": 0.0, "overall": 0.875}
    assert repr(b) == "<BeliefReport overall=0.8750 schema=1.0000 drift=1.0000>"
    assert b.assumptions[-3:] == [
        DEFAULT_DRIFT,
        "leakage_score = 1.0 by default (Osgrim v0 does not infer leakage automatically)",
        "lineage_score = 1.0 by default (no lineage graph supplied)",
    ]


def test_assumptions_follow_the_reports():
    report = validate_dataframe(frame(40))
    b = belief_report(report)
    assert b.assumptions[:-3] == json.loads(emit_report_json(report))["assumptions"]
    b.assumptions.append("x")
    assert "x" not in b.assumptions


def test_missingness_comes_from_column_beliefs_only():
    data = {"x": [1.0, None, None, None] * 10}
    report = validate_dataframe(data)
    assert belief_report(report).missingness_score == pytest.approx(0.25)
    # The JSON carries no column beliefs, so a report read back scores missingness 1.0.
    assert belief_report(parse_report_json(emit_report_json(report))).missingness_score == 1.0


def test_duplicates_lower_the_duplication_score():
    data = {"a": [1.0] * 40, "b": ["x"] * 40}
    report = validate_dataframe(data)
    assert "E9003" in report.finding_codes()
    assert belief_report(report).duplication_score < 1.0


class Weight:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


def duplicated_report():
    return validate_dataframe({"a": [1.0, 2.0] * 20})


@pytest.mark.parametrize(
    "model, duplication",
    [
        (None, None),
        ({}, None),
        ({"error": 0.5, "warning": 0.5, "notice": 0.5, "info": 0.5}, 0.5),
        ({"error": 1, "warning": 1}, 0.0),  # ints are numbers
        ({"error": Weight(-2.0), "warning": Weight(-2.0)}, 1.0),  # __float__; never above 1
        ({"error": math.nan, "warning": math.nan}, 0.0),  # a NaN weight scores 0
        ({"Error": 9.0, "other": "ignored"}, None),
    ],
)
def test_model_weights(model, duplication):
    report = duplicated_report()
    default = belief_report(report).duplication_score
    got = belief_report(report, model).duplication_score
    assert got == (default if duplication is None else duplication)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (
            lambda: belief_report({}),
            TypeError,
            "argument 'report': 'dict' object cannot be converted to 'OsgrimReport'",
        ),
        (
            lambda: belief_report(duplicated_report(), [0.1]),
            TypeError,
            "argument 'model': 'list' object cannot be converted to 'dict'",
        ),
        (lambda: belief_report(duplicated_report(), {"info": "0.1"}), TypeError, None),
        (lambda: belief_report(duplicated_report(), {"error": None}), TypeError, None),
        (lambda: belief_report(duplicated_report(), {"error": Weight("x")}), TypeError, None),
        (lambda: belief_report(), TypeError, None),
        (lambda: BeliefReport(), TypeError, "No constructor defined for BeliefReport"),
    ],
)
def test_belief_report_errors(call, error, message):
    with pytest.raises(error) as info:
        call()
    if message is not None:
        assert str(info.value) == message


def test_weight_error_is_raised_unchanged():
    class Boom:
        def __float__(self):
            raise ZeroDivisionError("boom")

    with pytest.raises(ZeroDivisionError, match="^boom$"):
        belief_report(duplicated_report(), {"notice": Boom()})


def test_report_is_left_unchanged():
    report = duplicated_report()
    before = emit_report_json(report)
    belief_report(report, {"error": 3.0})
    assert emit_report_json(report) == before


def test_signatures():
    assert str(inspect.signature(belief_report)) == "(report, model=None)"
    assert not belief_report.__doc__
    assert str(inspect.signature(validate_and_compare)) == (
        "(train, test, label='dataset', options=None, drift_config=None)"
    )
    assert validate_and_compare.__doc__ == "Combined validate + drift + belief."
    assert BeliefReport.__module__ == "tarvel_osgrim"


# ---- validate_and_compare ----


def test_identical_frames():
    data = frame(40)
    report, drift, beliefs = validate_and_compare(data, data)
    assert (type(report), type(drift), type(beliefs)) == (OsgrimReport, InductionRiskReport, BeliefReport)
    assert drift.finding_codes() == []
    assert emit_report_json(report) == emit_report_json(validate_dataframe(data))
    alone = belief_report(report)
    assert beliefs.score_dict() == alone.score_dict()
    expected = [a for a in alone.assumptions if a != DEFAULT_DRIFT]
    assert beliefs.assumptions == expected + ["drift_score derived from comparison (0 drift findings)"]


def repeated(data, times):
    return {k: np.tile(v, times) if isinstance(v, np.ndarray) else v * times for k, v in data.items()}


# A training frame of one ten-row block four times: a test frame of that block alone has the
# same distribution, so only its size can count as drift.
BLOCK = frame(10)


@pytest.mark.parametrize(
    "test_frame, codes, drift",
    [
        (repeated(BLOCK, 4), [], 1.0),
        (BLOCK, ["E9036"], 0.9),
        ({"s": repeated(BLOCK, 4)["s"]}, ["E9037", "E9037"], 0.5),
    ],
)
def test_drift_dimension(test_frame, codes, drift):
    train = repeated(BLOCK, 4)
    report, drift_report, beliefs = validate_and_compare(train, test_frame)
    assert drift_report.finding_codes() == codes
    assert beliefs.drift_score == drift
    alone = belief_report(report)
    assert beliefs.overall == pytest.approx(alone.overall - (1.0 - drift) * 0.125, abs=1e-15)
    assert beliefs.assumptions[-1] == f"drift_score derived from comparison ({len(codes)} drift findings)"
    assert DEFAULT_DRIFT not in beliefs.assumptions


def test_cardinality_and_entropy_findings_leave_drift_at_one():
    train = {"s": ["a", "b", "c"] * 20}
    test = {"s": [f"l{i % 12}" for i in range(60)]}
    config = {"category_tvd_warn": 2.0, "category_tvd_error": 2.0}
    _, drift, beliefs = validate_and_compare(train, test, drift_config=config)
    codes = drift.finding_codes()
    assert set(codes) <= {"E9018", "E9019", "E9034"} and "E9018" in codes
    # E9034 counts when present (a notice for new levels); E9018 and E9019 never do.
    expected = 1.0 - 0.02 * codes.count("E9034")
    assert beliefs.drift_score == pytest.approx(expected)
    assert beliefs.assumptions[-1] == f"drift_score derived from comparison ({len(codes)} drift findings)"


def test_many_drift_errors_clamp_to_zero():
    train = {c: [1.0] * 40 for c in "abcdef"}
    _, drift, beliefs = validate_and_compare(train, {"z": [1.0] * 40})
    assert drift.finding_codes().count("E9037") == 6
    assert beliefs.drift_score == 0.0


def test_label_and_options_reach_only_the_validation():
    data = frame(40)
    test_frame = dict(data, extra=[1.0] * 40)
    plain, drift_plain, _ = validate_and_compare(data, test_frame)
    labelled, drift_labelled, _ = validate_and_compare(
        data, test_frame, label="ignored", options={"dataset_label": "train set"}
    )
    assert '"dataset_label":"train set"' in emit_report_json(labelled)
    assert emit_report_json(labelled) != emit_report_json(plain)
    assert drift_labelled.to_json() == drift_plain.to_json()
    # The test-only column shows up only in the drift report.
    assert "extra" not in emit_report_json(plain)
    assert drift_plain.finding_codes() == ["E9038"]


@pytest.mark.parametrize(
    "args, kwargs, error, message",
    [
        (([], {}), {}, TypeError, "argument 'train': 'list' object cannot be converted to 'dict'"),
        (({}, None), {}, TypeError, "argument 'test': 'NoneType' object cannot be converted to 'dict'"),
        (({}, {}), {"label": None}, TypeError, "argument 'label': 'NoneType' object cannot be converted to 'str'"),
        (({}, {}), {"options": 1}, TypeError, "argument 'options': 'int' object cannot be converted to 'dict'"),
        # Types are checked in argument order before any conversion.
        (({"a": [{}]}, {}), {"drift_config": []}, TypeError,
         "argument 'drift_config': 'list' object cannot be converted to 'dict'"),
        (({"a": [1.0]}, {}), {"drift_config": {"n_bins": -1}}, OverflowError, None),
        (({"a": [1.0], "b": [1.0, 2.0]}, {}), {}, ValueError, None),
        (({}, {"a": [1.0], "b": [1.0, 2.0]}), {}, ValueError, None),
        (({},), {}, TypeError, None),
        (({}, {}), {"model": None}, TypeError, None),
    ],
)
def test_validate_and_compare_errors(args, kwargs, error, message):
    with pytest.raises(error) as info:
        validate_and_compare(*args, **kwargs)
    if message is not None:
        assert str(info.value) == message
