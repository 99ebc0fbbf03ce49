"""The report object and the report JSON functions."""

import inspect
import json

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from tarvel_osgrim import (
    OsgrimReport,
    emit_report_json,
    parse_report_json,
    validate_dataframe,
)

SEVERITIES = ["info", "notice", "warning", "error"]

# Missing values, sentinels, duplicates and a constant column: findings of every severity.
FRAME = {
    "amount": np.array([1.0, np.nan, 3.0, 3.0, -999.0, 7.0] * 6),
    "city": ["Oslo", "N/A", "Bergen", "Bergen", "", "oslo"] * 6,
    "flag": np.array([True] * 36),
    "count": [1, 2, None, 2, 5, 6] * 6,
}


@pytest.fixture(scope="module")
def report():
    return validate_dataframe(FRAME, label="tour")


def observed(r):
    return (r.to_json(), r.finding_codes(), r.n_findings, r.severity_counts, r.n_rows, r.n_cols)


def test_accessors_agree_with_the_json(report):
    doc = json.loads(report.to_json())
    assert report.finding_codes() == [f["code"] for f in doc["findings"]]
    assert report.n_findings == len(doc["findings"])
    assert report.severity_counts == doc["severity_counts"]
    assert list(report.severity_counts) == SEVERITIES
    assert sum(report.severity_counts.values()) == report.n_findings
    assert (report.n_rows, report.n_cols) == (36, 4)
    assert emit_report_json(report) == report.to_json()
    assert emit_report_json(report=report) == report.to_json()


def test_report_has_findings_of_several_severities(report):
    # Guards the fixture: the round trip below means little on an empty report.
    assert sum(1 for v in report.severity_counts.values() if v) >= 3


def test_round_trip_reproduces_every_accessor(report):
    again = parse_report_json(report.to_json())
    assert type(again) is OsgrimReport
    assert observed(again) == observed(report)


@settings(max_examples=25, deadline=None)
@given(
    st.lists(
        st.one_of(st.none(), st.sampled_from(["a", "A", "N/A", "", "b ", "\u00e9", 'x"y\\'])),
        min_size=1,
        max_size=30,
    ),
    st.lists(st.one_of(st.none(), st.floats(allow_infinity=True)), min_size=30, max_size=30),
)
def test_round_trip_property(texts, floats):
    n = len(texts)
    r = validate_dataframe({"t": texts, "f": floats[:n]})
    assert observed(parse_report_json(r.to_json())) == observed(r)


def test_empty_report():
    r = validate_dataframe({})
    assert r.severity_counts == {"info": 0, "notice": 0, "warning": 0, "error": 0}
    assert list(r.severity_counts) == SEVERITIES
    assert r.finding_codes() == []
    assert (r.n_findings, r.n_rows, r.n_cols) == (0, 0, 0)
    assert repr(r) == "<OsgrimReport n_findings=0 info=0 notice=0 warning=0 error=0>"


def test_repr_counts(report):
    # Keep two warnings and one error of a real report; the reader recounts.
    doc = json.loads(report.to_json())
    warnings = [f for f in doc["findings"] if f["severity"] == "warning"][:2]
    errors = [f for f in doc["findings"] if f["severity"] == "error"][:1]
    assert len(warnings) == 2 and len(errors) == 1
    doc["findings"] = warnings + errors
    text = json.dumps(doc, separators=(",", ":"), ensure_ascii=False)
    r = parse_report_json(text)
    assert repr(r) == "<OsgrimReport n_findings=3 info=0 notice=0 warning=2 error=1>"
    assert r.severity_counts == {"info": 0, "notice": 0, "warning": 2, "error": 1}


def test_severity_counts_is_a_new_dict_each_time(report):
    counts = report.severity_counts
    counts["info"] = -1
    assert report.severity_counts["info"] != -1


def test_report_is_read_only(report):
    with pytest.raises(AttributeError):
        report.n_rows = 3


@pytest.mark.parametrize(
    "text, message",
    [
        ("", "expected '{', got EOF"),
        ('{"schema_version":2,', "schema_version mismatch: got 2, expected 1"),
        ('{"schema_version":-1', "expected unsigned integer, got leading `-` at pos 18"),
        ("[]", "expected '{', got '[' at pos 1"),
        ("\u00e9", "expected '{', got '\u00e9' at pos 2"),
    ],
)
def test_parse_errors_carry_the_reader_message(text, message):
    with pytest.raises(ValueError) as info:
        parse_report_json(text)
    assert str(info.value) == message


@pytest.mark.parametrize(
    "call, message",
    [
        (
            lambda: emit_report_json({}),
            "argument 'report': 'dict' object cannot be converted to 'OsgrimReport'",
        ),
        (
            lambda: parse_report_json(b"{}"),
            "argument 'json': 'bytes' object cannot be converted to 'str'",
        ),
        (
            lambda: parse_report_json(None),
            "argument 'json': 'NoneType' object cannot be converted to 'str'",
        ),
        (lambda: OsgrimReport(), "No constructor defined for OsgrimReport"),
    ],
)
def test_type_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_method_signatures(report):
    assert str(inspect.signature(report.to_json)) == "()"
    assert str(inspect.signature(report.finding_codes)) == "()"
    assert not OsgrimReport.to_json.__doc__
    with pytest.raises(TypeError, match=r"takes 0 positional arguments but 1 was given"):
        report.to_json(1)


def test_emit_leaves_the_report_unchanged(report):
    before = observed(report)
    emit_report_json(report)
    assert observed(report) == before


def test_object_without_a_report_cannot_be_made():
    # Every route to a bare object is refused; none may hand out raw memory as a report.
    for make in (lambda: OsgrimReport.__new__(OsgrimReport), lambda: object.__new__(OsgrimReport)):
        with pytest.raises(TypeError):
            make()
    with pytest.raises(TypeError, match="^No constructor defined for OsgrimReport$"):
        OsgrimReport.__new__(OsgrimReport)

    class Sub(OsgrimReport):
        pass

    with pytest.raises(TypeError):
        Sub()
    with pytest.raises(TypeError):
        Sub.__new__(Sub)
