"""validate_dataframe: argument checks, the options dict and the caller's null masks."""

import json

import numpy as np
import pytest

from tarvel_osgrim import OsgrimReport, validate_dataframe

FRAME = {"c": [float(i) for i in range(10)]}


def report_json(data=FRAME, **kwargs):
    return json.loads(validate_dataframe(data, **kwargs).to_json())


def label_of(**kwargs):
    return report_json(**kwargs)["input"]["dataset_label"]


def test_returns_a_report_object():
    report = validate_dataframe(FRAME)
    assert type(report) is OsgrimReport
    assert (report.n_rows, report.n_cols) == (10, 1)


@pytest.mark.parametrize(
    "kwargs, label",
    [
        ({}, "dataset"),
        ({"label": "sales"}, "sales"),
        ({"options": None}, "dataset"),
        ({"label": "sales", "options": {"dataset_label": "x"}}, "x"),
        ({"label": "sales", "options": {"dataset_label": ""}}, ""),
        ({"label": "sales", "options": {"unknown": object()}}, "sales"),
        ({"label": "\u00e9t\u00e9"}, "\u00e9t\u00e9"),
    ],
)
def test_dataset_label(kwargs, label):
    assert label_of(**kwargs) == label


def test_positional_arguments():
    assert validate_dataframe(FRAME, "pos", {"dataset_label": "opt"}).to_json() == (
        validate_dataframe(data=FRAME, options={"dataset_label": "opt"}, label="pos").to_json()
    )


def test_config_dict_is_accepted_and_not_read():
    plain = report_json()
    assert report_json(options={"config": {"near_constant_threshold": 0.1, "x": None}}) == plain
    assert report_json(options={"config": {}}) == plain


@pytest.mark.parametrize(
    "masks",
    [
        {"c": [3, 1, 3]},
        {"c": (1, 3)},
        {"c": range(1, 4, 2)},
        {"c": np.array([3, 1], dtype=np.int64)},
        {"c": [np.int32(1), True, 3]},  # True is the int 1
    ],
)
def test_null_mask_forms_are_alike(masks):
    expected = report_json(options={"null_masks": {"c": [1, 3]}})
    assert report_json(options={"null_masks": masks}) == expected
    missing = [f for f in expected["findings"] if f["code"] == "E9001"]
    assert [e["value"] for e in missing[0]["evidence"] if e["label"] == "n_missing"] == [2]


class LyingLength:
    """A sequence whose __len__ claims far more items than iterating it yields."""

    def __init__(self, items, claimed):
        self.items, self.claimed = items, claimed

    def __len__(self):
        return self.claimed

    def __getitem__(self, i):
        return self.items[i]


@pytest.mark.parametrize("claimed", [2**62, 2**40, 2**31, 0])
def test_null_mask_length_claims_are_not_trusted(claimed):
    # Iterating decides the mask; a huge claim must not become a huge reservation.
    masks = {"null_masks": {"c": LyingLength([3, 1], claimed)}}
    assert report_json(options=masks) == report_json(options={"null_masks": {"c": [1, 3]}})


def test_null_masks_for_unknown_columns_and_rows_are_accepted():
    validate_dataframe(FRAME, options={"null_masks": {"other": [1], "c": [10**6]}})


MASKS_NOT_DICT = "validate options `null_masks` must be a dict[str, list[int]]"


def mask(value):
    return {"null_masks": {"c": value}}


def to_str(type_name):
    return f"'{type_name}' object cannot be converted to 'str'"


def to_sequence(type_name):
    return f"'{type_name}' object cannot be converted to 'Sequence'"


def not_index(type_name):
    return f"'{type_name}' object cannot be interpreted as an integer"


@pytest.mark.parametrize(
    "options, error, message",
    [
        ({"dataset_label": None}, TypeError, to_str("NoneType")),
        ({"dataset_label": 3}, TypeError, to_str("int")),
        ({"config": None}, TypeError, "validate options `config` must be a dict"),
        ({"config": []}, TypeError, "validate options `config` must be a dict"),
        ({"null_masks": None}, TypeError, MASKS_NOT_DICT),
        ({"null_masks": [[1]]}, TypeError, MASKS_NOT_DICT),
        ({"null_masks": {1: [1]}}, TypeError, to_str("int")),
        (mask("13"), TypeError, "Can't extract `str` to `Vec`"),
        (mask({1, 3}), TypeError, to_sequence("set")),
        (mask({1: 1}), TypeError, to_sequence("dict")),
        (mask(3), TypeError, to_sequence("int")),
        (mask(None), TypeError, to_sequence("NoneType")),
        (mask([1.0]), TypeError, not_index("float")),
        (mask(["1"]), TypeError, not_index("str")),
        (mask([1, -1]), OverflowError, "can't convert negative int to unsigned"),
        (mask([2**64]), OverflowError, "int too big to convert"),
        # Keys are checked in a fixed order: the label before the config.
        ({"config": None, "dataset_label": 3}, TypeError, to_str("int")),
    ],
)
def test_option_errors_are_unprefixed(options, error, message):
    with pytest.raises(error) as info:
        validate_dataframe(FRAME, options=options)
    assert type(info.value) is error
    assert str(info.value) == message


def test_changing_the_null_masks_while_they_are_read_is_refused():
    masks = {}

    class Sneaky:
        def __index__(self):
            masks.pop("d", None)
            return 1

    masks["c"] = [Sneaky()]
    masks["d"] = [2]
    with pytest.raises(RuntimeError, match="^dictionary changed size during iteration$"):
        validate_dataframe(FRAME, options={"null_masks": masks})


def test_frame_is_converted_before_options():
    with pytest.raises(ValueError, match=r"^column `c`: "):
        validate_dataframe({"c": (1,)}, options={"config": None})


def arg_error(param, type_name, target):
    return f"argument '{param}': '{type_name}' object cannot be converted to '{target}'"


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((), {}, "validate_dataframe() missing 1 required positional argument: 'data'"),
        ((FRAME,), {"extra": 1}, "validate_dataframe() got an unexpected keyword argument 'extra'"),
        (
            (FRAME, "a", None, 4),
            {},
            "validate_dataframe() takes from 1 to 3 positional arguments but 4 were given",
        ),
        ((FRAME,), {"data": FRAME}, "validate_dataframe() got multiple values for argument 'data'"),
        (([1.0],), {}, arg_error("data", "list", "dict")),
        ((FRAME,), {"label": None}, arg_error("label", "NoneType", "str")),
        ((FRAME,), {"label": b"x"}, arg_error("label", "bytes", "str")),
        ((FRAME,), {"options": []}, arg_error("options", "list", "dict")),
        # The three type checks run in parameter order, before any conversion.
        (([],), {"label": None, "options": []}, arg_error("data", "list", "dict")),
        (({"c": (1,)},), {"options": []}, arg_error("options", "list", "dict")),
    ],
)
def test_argument_errors(args, kwargs, message):
    with pytest.raises(TypeError) as info:
        validate_dataframe(*args, **kwargs)
    assert str(info.value) == message


def test_dict_subclasses_are_accepted():
    class Options(dict):
        pass

    assert label_of(options=Options(dataset_label="sub")) == "sub"


def test_same_input_gives_the_same_report():
    data = {"a": np.array([1.0, np.nan, 3.0, 3.0]), "b": ["x", "N/A", "y", "y"]}
    assert validate_dataframe(data).to_json() == validate_dataframe(data).to_json()
