"""causal_guardrail: arguments, the causal_config dict and the report object's counts."""

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from tarvel_osgrim import CausalGuardrailReport, causal_guardrail

PAIR = {"a": [1.0, 2.0, 3.0], "b": [2.0, 4.0, 6.1]}
# x, y and z correlate pairwise at exactly 0.5.
TRIANGLE = {"x": [2.0, 0.0, 0.0, -2.0], "y": [2.0, 0.0, -2.0, 0.0], "z": [2.0, -2.0, 0.0, 0.0]}

KIND_NAMES = {
    "CausalLanguageInLabel": "causal-lang",
    "LikelyConfounder": "confounder",
    "ModelExplanationAsCausal": "explain-as-cause",
    "ObservationalOnly": "observational",
    "StrongCorrelationNoIntervention": "strong-corr",
}


def test_strong_pair_with_defaults():
    report = causal_guardrail(PAIR)
    assert type(report) is CausalGuardrailReport
    assert (report.n_correlations, report.n_warnings, report.n_confounder_hints) == (1, 1, 0)
    assert report.warning_kinds() == ["StrongCorrelationNoIntervention"]


def test_numpy_columns_and_other_kinds():
    data = {
        "i": np.array([1, 2, 3, 4], dtype=np.int32),
        "f": np.array([1.0, 2.0, 3.0, 4.5], dtype=np.float32),
        "s": ["a", "b", "c", "d"],
        "flag": np.array([True, False, True, False]),
    }
    assert causal_guardrail(data).n_correlations == 1


def test_all_five_kinds_in_kind_name_order():
    data = dict(TRIANGLE, w=TRIANGLE["x"])
    report = causal_guardrail(
        data,
        target_column="y",
        causal_config={"mode": "observational_only"},
        label_text="Fuel DRIVES cost",
        interpret_model_explanation_as_causal=True,
    )
    kinds = report.warning_kinds()
    assert sorted(set(kinds)) == sorted(KIND_NAMES)
    assert [KIND_NAMES[k] for k in kinds] == sorted(KIND_NAMES[k] for k in kinds)
    assert report.n_confounder_hints == kinds.count("LikelyConfounder")
    assert report.n_warnings == len(kinds)


@pytest.mark.parametrize(
    "kwargs, kinds",
    [
        ({}, []),
        ({"target_column": "y"}, ["LikelyConfounder"] * 2),
        ({"target_column": "nope"}, []),
        ({"label_text": "y DRIVES x"}, ["CausalLanguageInLabel"]),
        ({"label_text": "because of x"}, []),
        ({"interpret_model_explanation_as_causal": True}, ["ModelExplanationAsCausal"]),
        ({"interpret_model_explanation_as_causal": False}, []),
        ({"causal_config": {"mode": "observational_only"}}, ["ObservationalOnly"]),
        ({"causal_config": {"mode": "default"}}, []),
        ({"causal_config": {"confounder_threshold": 0.6}, "target_column": "y"}, []),
        (
            {"causal_config": {"strong_correlation_threshold": 0.5}},
            ["StrongCorrelationNoIntervention"] * 3,
        ),
        ({"causal_config": {"causal_keywords": []}, "label_text": "drives"}, []),
        (
            {"causal_config": {"causal_keywords": ("x", "X")}, "label_text": "x"},
            ["CausalLanguageInLabel"] * 2,
        ),
        ({"causal_config": {"dag": {"x": ["y"]}, "other": None}}, []),
        ({"target_column": None, "causal_config": None, "label_text": None}, []),
    ],
)
def test_arguments_and_settings(kwargs, kinds):
    report = causal_guardrail(TRIANGLE, **kwargs)
    assert report.warning_kinds() == kinds
    assert report.n_correlations == 3


def test_explanation_flag_without_numeric_columns():
    report = causal_guardrail({"s": ["a", "b"]}, interpret_model_explanation_as_causal=True)
    assert (report.n_warnings, report.n_correlations) == (1, 0)
    assert report.warning_kinds() == ["ModelExplanationAsCausal"]


def test_positional_arguments():
    report = causal_guardrail(TRIANGLE, "y", {"mode": "observational_only"}, "it causes", True)
    assert report.n_warnings == 5


@pytest.mark.parametrize(
    "threshold, n_warnings", [(1, 0), (0, 1), (np.float64(0.5), 1), (True, 0)]
)
def test_threshold_accepts_what_float_accepts(threshold, n_warnings):
    config = {"strong_correlation_threshold": threshold}
    assert causal_guardrail(PAIR, causal_config=config).n_warnings == n_warnings


@pytest.mark.parametrize(
    "config, error, message",
    [
        (
            {"mode": "Observational_Only"},
            ValueError,
            "unknown causal mode `Observational_Only`; expected `default` or `observational_only`",
        ),
        (
            {"mode": ""},
            ValueError,
            "unknown causal mode ``; expected `default` or `observational_only`",
        ),
        ({"mode": None}, TypeError, None),
        ({"mode": 1}, TypeError, None),
        ({"causal_keywords": "drives"}, TypeError, "Can't extract `str` to `Vec`"),
        ({"causal_keywords": ["drives", 1]}, TypeError, None),
        ({"causal_keywords": 3}, TypeError, None),
        ({"causal_keywords": None}, TypeError, None),
        ({"strong_correlation_threshold": None}, TypeError, None),
        ({"strong_correlation_threshold": "0.5"}, TypeError, None),
        ({"confounder_threshold": None}, TypeError, None),
        ({"confounder_threshold": 10**400}, OverflowError, None),
    ],
)
def test_settings_errors(config, error, message):
    with pytest.raises(error) as info:
        causal_guardrail(PAIR, causal_config=config)
    if message is not None:
        assert str(info.value) == message
    assert not str(info.value).startswith("argument")


def test_settings_are_read_in_order():
    # The first failing key in lookup order is the one reported.
    config = {"causal_keywords": "x", "mode": "bad", "strong_correlation_threshold": None}
    with pytest.raises(TypeError, match="must be real number"):
        causal_guardrail(PAIR, causal_config=config)


FLAG = "interpret_model_explanation_as_causal"


@pytest.mark.parametrize(
    "kwargs, param",
    [
        ({"data": [1, 2]}, "data"),
        ({"data": PAIR, "target_column": 1}, "target_column"),
        ({"data": PAIR, "causal_config": [("mode", "default")]}, "causal_config"),
        ({"data": PAIR, "label_text": b"drives"}, "label_text"),
        ({"data": PAIR, "interpret_model_explanation_as_causal": 1}, FLAG),
        ({"data": PAIR, "interpret_model_explanation_as_causal": None}, FLAG),
    ],
)
def test_argument_type_errors_name_the_argument(kwargs, param):
    with pytest.raises(TypeError, match=f"^argument '{param}': "):
        causal_guardrail(**kwargs)


def test_call_errors():
    with pytest.raises(TypeError):
        causal_guardrail()
    with pytest.raises(TypeError):
        causal_guardrail(PAIR, dag={})
    with pytest.raises(TypeError):
        causal_guardrail(PAIR, None, None, None, False, None)


def test_frame_error_comes_before_settings():
    with pytest.raises(ValueError, match="^column `a`: "):
        causal_guardrail({"a": [{}]}, causal_config={"mode": "bad"})


def test_report_is_read_only():
    report = causal_guardrail(PAIR)
    for name in ["n_warnings", "n_correlations", "n_confounder_hints"]:
        with pytest.raises(AttributeError):
            setattr(report, name, 0)


@settings(max_examples=60, deadline=None)
@given(
    st.dictionaries(
        st.sampled_from(["a", "b", "c", "y"]),
        st.lists(
            st.floats(allow_nan=True, allow_infinity=True, width=64) | st.none(),
            min_size=4,
            max_size=4,
        ),
        max_size=4,
    ),
    st.booleans(),
)
def test_kinds_follow_kind_names_and_runs_repeat(data, explain):
    kwargs = dict(
        target_column="y",
        causal_config={"mode": "observational_only"},
        label_text="causes",
        interpret_model_explanation_as_causal=explain,
    )
    report = causal_guardrail(data, **kwargs)
    kinds = report.warning_kinds()
    assert len(kinds) == report.n_warnings
    assert [KIND_NAMES[k] for k in kinds] == sorted(KIND_NAMES[k] for k in kinds)
    assert causal_guardrail(data, **kwargs).warning_kinds() == kinds
    n = len(data)
    assert report.n_correlations <= n * (n - 1) // 2
