"""apply_policy and PolicyResult: suppressions, owners, requirement gates and policy errors."""

import inspect

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from tarvel_osgrim import PolicyResult, apply_policy, parse_report_json, validate_dataframe

N = 40
# Missing values in three columns (E9001 on phone, price_eur and price_usd), phone sentinels
# and repeated rows (E9003, a finding without a column).
FRAME = {
    "phone": [None if i % 10 == 0 else f"p{i % 5}" for i in range(N)],
    "price_usd": [None if i % 4 == 0 else float(i % 5) for i in range(N)],
    "price_eur": [None if i % 5 == 0 else float(i % 3) for i in range(N)],
}


@pytest.fixture(scope="module")
def report():
    r = validate_dataframe(FRAME, label="policy")
    assert r.finding_codes().count("E9001") == 3
    assert "E9003" in r.finding_codes()
    return r


def without(codes, *removed):
    out = list(codes)
    for code in removed:
        out.remove(code)
    return out


def test_signature_and_docstring():
    assert str(inspect.signature(apply_policy)) == "(report, policy)"
    assert apply_policy.__doc__ == (
        "Apply a policy to a OsgrimReport. The policy is a dict like:\n"
        '`{"suppressions": [{"code": "E9001", "column": "phone", "reason": "ack"}],\n'
        '  "owners": [{"team": "data", "code": "E9072"}],\n'
        '  "requirements": [{"code": "E9001", "operator": "eq_zero", "threshold": 0}]}`'
    )
    assert repr(PolicyResult) == "<class 'tarvel_osgrim.PolicyResult'>"


def test_empty_policy_keeps_every_finding(report):
    before = report.to_json()
    result = apply_policy(report, {"unrelated": 1})
    assert isinstance(result, PolicyResult)
    assert (result.n_suppressed, result.n_remaining, result.n_attributions) == (
        0,
        report.n_findings,
        0,
    )
    assert result.remaining_codes() == report.finding_codes()
    assert result.gate_fails() is False
    assert result.all_requirements_satisfied() is True
    assert report.to_json() == before  # the report is only borrowed


@pytest.mark.parametrize(
    "rule, removed",
    [
        ({"code": "E9001", "column": "phone", "reason": "ack"}, ["E9001"]),
        ({"code": "E9001", "column": "price_*"}, ["E9001", "E9001"]),
        ({"code": "E9001"}, ["E9001"] * 3),
        ({"code": "E9001", "column": None}, ["E9001"] * 3),
        ({"code": "E9001", "column": "*"}, ["E9001"] * 3),
        # A column pattern, even `*`, never covers a finding without a column.
        ({"code": "E9003", "column": "*"}, []),
        ({"code": "E9003", "column": ""}, []),
        ({"code": "E9003"}, ["E9003"]),
        ({"code": "E9001", "column": "Phone"}, []),
        ({"code": "E900", "column": "phone"}, []),  # codes match whole, never by prefix
    ],
)
def test_suppression_rules(report, rule, removed):
    result = apply_policy(report, {"suppressions": [rule]})
    assert result.n_suppressed == len(removed)
    assert result.remaining_codes() == without(report.finding_codes(), *removed)
    assert result.n_suppressed + result.n_remaining == report.n_findings


def test_a_finding_is_suppressed_once_by_overlapping_rules(report):
    rules = [{"code": "E9001", "column": "phone"}, {"code": "E9001"}]
    result = apply_policy(report, {"suppressions": rules})
    assert result.n_suppressed == 3
    assert result.n_remaining == report.n_findings - 3


@pytest.mark.parametrize(
    "owners, suppressions, attributed",
    [
        ([{"team": "data"}], [], "all"),
        ([{"team": "data", "code": "E9001"}], [], 3),
        ([{"team": "pricing", "column": "price_*"}, {"team": "data", "code": "E9001"}], [], 3),
        ([{"team": "data", "code": None, "column": None}], [{"code": "E9001"}], "all"),
        # Suppressed findings are never attributed.
        ([{"team": "data", "code": "E9001"}], [{"code": "E9001", "column": "price_*"}], 1),
        ([{"team": "data", "column": "*"}], [], "with column"),
    ],
)
def test_owner_attributions(report, owners, suppressions, attributed):
    result = apply_policy(report, {"owners": owners, "suppressions": suppressions})
    if attributed == "all":
        attributed = result.n_remaining
    elif attributed == "with column":
        attributed = report.n_findings - report.finding_codes().count("E9003")
    assert result.n_attributions == attributed
    assert result.n_attributions <= result.n_remaining


def gate(report, requirement, suppressions=()):
    result = apply_policy(
        report, {"suppressions": list(suppressions), "requirements": [requirement]}
    )
    assert result.gate_fails() is not result.all_requirements_satisfied()
    return result.all_requirements_satisfied()


def test_requirements_count_remaining_findings_only(report):
    assert gate(report, {"code": "E9001"}) is False
    assert gate(report, {"code": "E9001"}, [{"code": "E9001"}]) is True
    # The owner of a requirement does not narrow the count.
    assert gate(report, {"code": "E9001", "owner": "nobody"}) is False


# Suppressing phone leaves 2 E9001 findings; suppressing nothing leaves 3.
@pytest.mark.parametrize(
    "operator, remaining, satisfied",
    [
        ("le", 2, True),
        ("le", 3, False),
        ("<=", 2, True),
        ("lte", 3, False),
        ("lt", 2, False),
        ("<", 2, False),
        ("ge", 3, True),
        ("gt", 2, False),
        ("gt", 3, True),
        ("eq", 2, True),
        ("==", 3, False),
        # eq_zero ignores the threshold.
        ("eq_zero", 2, False),
        ("==0", 3, False),
    ],
)
def test_operators_at_two_and_three(report, operator, remaining, satisfied):
    suppress_phone = [{"code": "E9001", "column": "phone"}] if remaining == 2 else []
    requirement = {"code": "E9001", "operator": operator, "threshold": 2}
    assert gate(report, requirement, suppress_phone) is satisfied


@pytest.mark.parametrize(
    "operator, satisfied",
    [
        ("eq_zero", True),
        ("le", True),
        ("ge", True),
        ("eq", True),
        ("gt", False),
        ("lt", False),
    ],
)
def test_requirement_for_a_code_that_never_occurs(report, operator, satisfied):
    assert gate(report, {"code": "E9999", "operator": operator, "threshold": 0}) is satisfied


def test_several_requirements_gate_together(report):
    requirements = [{"code": "E9999"}, {"code": "E9001", "operator": "ge", "threshold": 1}]
    result = apply_policy(report, {"requirements": requirements})
    assert (result.gate_fails(), result.all_requirements_satisfied()) == (False, True)
    requirements.append({"code": "E9003"})
    result = apply_policy(report, {"requirements": requirements})
    assert (result.gate_fails(), result.all_requirements_satisfied()) == (True, False)


def test_threshold_takes_the_whole_unsigned_range(report):
    assert gate(report, {"code": "E9001", "operator": "lt", "threshold": 2**64 - 1}) is True
    assert gate(report, {"code": "E9001", "operator": "le", "threshold": np.uint64(3)}) is True


def test_parsed_report_gives_the_same_result(report):
    policy = {
        "suppressions": [{"code": "E9001", "column": "price_*"}],
        "owners": [{"team": "data"}],
        "requirements": [{"code": "E9003"}],
    }
    a = apply_policy(report, policy)
    b = apply_policy(parse_report_json(report.to_json()), policy)
    assert a.remaining_codes() == b.remaining_codes()
    assert (a.n_suppressed, a.n_remaining, a.n_attributions) == (
        b.n_suppressed,
        b.n_remaining,
        b.n_attributions,
    )
    assert a.gate_fails() == b.gate_fails()


OPERATOR_ERROR = "unknown requirement operator `{}` (expected one of eq_zero/lt/le/gt/ge/eq)"


@pytest.mark.parametrize(
    "policy, error, message",
    [
        ({"suppressions": None}, TypeError, None),
        ({"suppressions": ({"code": "E9001"},)}, TypeError, None),
        ({"owners": {"team": "data"}}, TypeError, None),
        ({"requirements": ["E9001"]}, TypeError, None),
        ({"suppressions": [{}]}, ValueError, "SuppressionRule needs `code`"),
        ({"suppressions": [{"code": None}]}, TypeError, None),
        ({"suppressions": [{"code": 9001}]}, TypeError, None),
        ({"suppressions": [{"code": "E9001", "reason": None}]}, TypeError, None),
        ({"suppressions": [{"code": "E9001", "column": 3}]}, TypeError, None),
        ({"owners": [{"code": "E9001"}]}, ValueError, "OwnerRule needs `team`"),
        ({"owners": [{"team": None}]}, TypeError, None),
        ({"owners": [{"team": "data", "code": b"E9001"}]}, TypeError, None),
        ({"requirements": [{"operator": "le"}]}, ValueError, "RequiredFindingRule needs `code`"),
        (
            {"requirements": [{"code": "E9001", "operator": "=>"}]},
            ValueError,
            OPERATOR_ERROR.format("=>"),
        ),
        (
            {"requirements": [{"code": "E9001", "operator": "LE"}]},
            ValueError,
            OPERATOR_ERROR.format("LE"),
        ),
        (
            {"requirements": [{"code": "E9001", "operator": " le"}]},
            ValueError,
            OPERATOR_ERROR.format(" le"),
        ),
        ({"requirements": [{"code": "E9001", "operator": None}]}, TypeError, None),
        ({"requirements": [{"code": "E9001", "threshold": None}]}, TypeError, None),
        ({"requirements": [{"code": "E9001", "threshold": 2.0}]}, TypeError, None),
        ({"requirements": [{"code": "E9001", "threshold": "2"}]}, TypeError, None),
        ({"requirements": [{"code": "E9001", "threshold": -1}]}, OverflowError, None),
        ({"requirements": [{"code": "E9001", "threshold": 2**64}]}, OverflowError, None),
        ({"requirements": [{"code": "E9001", "owner": 1}]}, TypeError, None),
        # Reading stops at the first error: lists in key order, elements in list order,
        # requirement keys in the order code, operator, threshold, owner.
        ({"suppressions": [{}], "owners": None}, ValueError, "SuppressionRule needs `code`"),
        ({"suppressions": [{"code": "E9001"}, "x", {}]}, TypeError, None),
        ({"requirements": [{"threshold": -1}]}, ValueError, "RequiredFindingRule needs `code`"),
        (
            {"requirements": [{"code": "E9001", "operator": "=>", "threshold": -1}]},
            ValueError,
            OPERATOR_ERROR.format("=>"),
        ),
        ({"requirements": [{"code": "E9001", "threshold": -1, "owner": 1}]}, OverflowError, None),
    ],
)
def test_policy_errors(report, policy, error, message):
    with pytest.raises(error) as info:
        apply_policy(report, policy)
    assert type(info.value) is error
    if message is not None:
        assert str(info.value) == message
    # Converter errors reach Python without a parameter name.
    assert not str(info.value).startswith("argument")


@pytest.mark.parametrize(
    "args, kwargs, fragment",
    [
        (({}, {}), {}, "argument 'report'"),
        (("report",), {"policy": {}}, "argument 'report'"),
        ((None, [{"code": "E9001"}]), {}, "argument 'report'"),
        ((), {}, "missing 2 required positional arguments"),
    ],
)
def test_argument_errors(args, kwargs, fragment):
    with pytest.raises(TypeError, match=fragment):
        apply_policy(*args, **kwargs)


def test_policy_must_be_a_dict(report):
    for policy in ([], None, "policy"):
        with pytest.raises(TypeError, match="argument 'policy'"):
            apply_policy(report, policy)
    assert apply_policy(policy={}, report=report).n_remaining == report.n_findings


def test_rule_list_changed_while_it_is_read(report):
    # A key whose hash equals "code" makes every lookup of "code" call its __eq__, which here
    # empties the rule list being read; reading must stop cleanly at the new length.
    class ClearsList:
        def __init__(self, victim):
            self.victim = victim

        def __hash__(self):
            return hash("code")

        def __eq__(self, other):
            self.victim.clear()
            return False

    rules = []
    first = {ClearsList(rules): 0}
    first["code"] = "E9001"
    rules += [first, {"code": "E9003"}]
    result = apply_policy(report, {"suppressions": rules})
    assert rules == []
    assert result.remaining_codes() == without(report.finding_codes(), "E9001", "E9001", "E9001")


def test_interrupt_while_reading_propagates_unchanged(report):
    class Interrupts:
        def __index__(self):
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        apply_policy(report, {"requirements": [{"code": "E9001", "threshold": Interrupts()}]})


CODES = ["E9001", "E9003", "E9007", "E9008", "E9016", "E9999"]
COLUMNS = [None, "phone", "price_*", "*", "*_usd", "p*e*", ""]
rules = st.fixed_dictionaries({"code": st.sampled_from(CODES), "column": st.sampled_from(COLUMNS)})


@settings(max_examples=200, deadline=None)
@given(
    suppressions=st.lists(rules, max_size=4),
    owners=st.lists(
        st.fixed_dictionaries(
            {"team": st.just("t"), "code": st.sampled_from(CODES + [None])},
            optional={"column": st.sampled_from(COLUMNS)},
        ),
        max_size=3,
    ),
)
def test_counts_partition_the_findings(report, suppressions, owners):
    result = apply_policy(report, {"suppressions": suppressions, "owners": owners})
    assert result.n_suppressed + result.n_remaining == report.n_findings
    assert result.n_attributions <= result.n_remaining
    assert result.n_remaining == len(result.remaining_codes())
    # What remains keeps report order: it is a subsequence of the report's codes.
    codes = iter(report.finding_codes())
    assert all(code in codes for code in result.remaining_codes())
