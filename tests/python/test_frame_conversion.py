"""Conversion of a dict of NumPy arrays and lists into a frame, seen through validate_dataframe."""

import json

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from tarvel_osgrim import validate_dataframe


def report_json(data, **kwargs):
    return json.loads(validate_dataframe(data, **kwargs).to_json())


def column_types(data):
    summary = report_json(data)["input"]
    return summary["n_rows"], summary["column_types"]


def missing_counts(data):
    """Column -> number of missing values, from the missingness findings."""
    out = {}
    for f in report_json(data)["findings"]:
        if f["code"] == "E9001":
            out[f["column"]] = next(e["value"] for e in f["evidence"] if e["label"] == "n_missing")
    return out


NOT_ACCEPTED = (
    "TypeError: column value must be numpy ndarray (f64/i64/bool/f32/i32) or a Python list"
)
NOT_CONTIGUOUS = "ValueError: The given array is not contiguous"


class Index:
    """An int-like object that is not an int: its __index__ gives `value`, or raises it."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        if isinstance(self.value, BaseException):
            raise self.value
        return self.value


def not_contiguous(dtype):
    return f"ValueError: numpy {dtype} not contiguous: The given array is not contiguous"


@pytest.mark.parametrize(
    "column, rows, kind",
    [
        (np.array([1.5, np.nan, 3.0]), 3, "Float"),
        (np.array([1, 2, 3], dtype=np.int64), 3, "Int"),
        (np.array([True, False]), 2, "Bool"),
        (np.array([1.5, 2.5], dtype=np.float32), 2, "Float"),
        (np.array([1, -2], dtype=np.int32), 2, "Int"),
        (np.array([1.0, 2.0], dtype="<f8"), 2, "Float"),  # explicit native byte order
        (np.array([], dtype=np.float64), 0, "Float"),
        (np.arange(6.0).reshape(2, 3)[0], 3, "Float"),  # a contiguous row of a 2-D array
        ([True, False, None], 3, "Int"),  # a Python bool is an int
        ([np.True_, None], 2, "Bool"),
        ([None, 2.5, 1], 3, "Float"),
        ([2**70], 1, "Float"),  # too large for 64 bits
        ([np.int64(3), 4], 2, "Int"),
        ([Index(3), 4], 2, "Int"),
        ([Index(2**70), 4], 2, "Float"),  # an __index__ too large for 64 bits reads as a float
        ([np.float64(3.0), 4], 2, "Float"),
        (["a", None, "b"], 3, "Str"),
        ([], 0, "Float"),
        ([None, None], 2, "Float"),
    ],
)
def test_column_kinds(column, rows, kind):
    assert column_types({"c": column}) == (rows, {"c": kind})


def test_empty_dict_is_an_empty_frame():
    assert column_types({}) == (0, {})


def test_columns_keep_dict_order_and_dict_subclasses_work():
    class Frame(dict):
        pass

    data = Frame(b=[1.0, 2.0], a=np.array([1, 2]))
    assert list(report_json(data)["input"]["column_types"]) == ["a", "b"]  # the map sorts
    assert validate_dataframe(data).n_cols == 2


@pytest.mark.parametrize(
    "column, missing",
    [
        ([None, 2.5, 1], 1),  # None is NaN in a Float column
        ([None, None, None], 3),
        (np.array([np.nan, 1.0, np.nan]), 2),
        (np.array([np.nan, 1.0, np.nan], dtype=np.float32), 2),  # widening keeps NaN
    ],
)
def test_missing_floats(column, missing):
    assert missing_counts({"c": column}).get("c", 0) == missing


@pytest.mark.parametrize(
    "column, inner",
    [
        ([1, 2.5], "TypeError: 'float' object cannot be interpreted as an integer"),
        ([1.5, "x"], "TypeError: must be real number, not str"),
        (["a", 1], "TypeError: 'int' object cannot be converted to 'str'"),
        ([np.True_, 1], "TypeError: 'int' object cannot be converted to 'bool'"),
        ([{}], "TypeError: column list element type not supported: dict"),
        ([None, b"x"], "TypeError: column list element type not supported: bytes"),
        ([10**400], "TypeError: column list element type not supported: int"),
        # A failing __index__ rules out Int and Float without its error leaking out.
        ([Index(ValueError("no"))], "TypeError: column list element type not supported: Index"),
        # The type's own __name__, dots and all, not what follows its last dot.
        ([type("odd.name", (), {})()], "TypeError: column list element type not supported: odd.name"),
        (np.arange(10.0)[::2], not_contiguous("f64")),
        (np.arange(10)[::2], not_contiguous("i64")),
        (np.zeros(10, dtype=bool)[::2], not_contiguous("bool")),
        (np.arange(10.0, dtype=np.float32)[::2], NOT_CONTIGUOUS),
        (np.arange(10, dtype=np.int32)[::-1], NOT_CONTIGUOUS),
        (np.zeros((2, 2)), NOT_ACCEPTED),
        (np.array(1.0), NOT_ACCEPTED),
        (np.zeros(3, dtype=np.int8), NOT_ACCEPTED),
        (np.zeros(3, dtype=np.uint64), NOT_ACCEPTED),
        (np.zeros(3, dtype=">f8"), NOT_ACCEPTED),
        (np.zeros(3, dtype="datetime64[ns]"), NOT_ACCEPTED),
        (np.zeros(3, dtype=object), NOT_ACCEPTED),
        ((1.0, 2.0), NOT_ACCEPTED),
        ("abc", NOT_ACCEPTED),
        (None, NOT_ACCEPTED),
    ],
)
def test_column_errors_are_wrapped_with_the_column_name(column, inner):
    with pytest.raises(ValueError) as info:
        validate_dataframe({"c": column})
    assert str(info.value) == "column `c`: " + inner
    assert info.value.__cause__ is not None  # the inner error travels along


def test_overflow_in_an_int_column_is_wrapped():
    with pytest.raises(ValueError) as info:
        validate_dataframe({"c": [1, 2**70]})
    assert str(info.value).startswith("column `c`: OverflowError: ")
    assert isinstance(info.value.__cause__, OverflowError)


def test_conversion_stops_at_the_first_failing_column():
    with pytest.raises(ValueError, match=r"^column `b`: "):
        validate_dataframe({"a": [1.0], "b": [{}], "c": (1,)})


def test_non_str_key_is_not_wrapped():
    with pytest.raises(TypeError) as info:
        validate_dataframe({"a": [1.0], 1: [1.0]})
    assert str(info.value) == "dataframe dict keys must be strings (column names)"


def test_unequal_lengths():
    with pytest.raises(ValueError) as info:
        validate_dataframe({"a": [1.0, 2.0], "b": [1.0]})
    assert str(info.value) == (
        "DataFrame::from_columns failed: "
        'ColumnLengthMismatch { expected: 2, got: 1, column: "b" }'
    )


def test_bool_bytes_other_than_one_still_read_as_true():
    # A bool view of other bytes: NumPy reads every non-zero byte as True, and so must we.
    raw = np.array([2, 1, 0, 0], dtype=np.uint8).view(np.bool_)
    assert report_json({"c": raw}) == report_json({"c": np.array([True, True, False, False])})


@pytest.mark.parametrize(
    "dtype, length",
    [(np.float64, 2**59), (np.int32, 2**61 - 1), (np.bool_, 2**62)],
)
def test_array_larger_than_memory_raises_memory_error(dtype, length):
    # A view claiming far more elements than its buffer holds: refused before any read.
    itemsize = np.dtype(dtype).itemsize
    huge = np.lib.stride_tricks.as_strided(
        np.zeros(1, dtype), shape=(length,), strides=(itemsize,)
    )
    with pytest.raises(MemoryError):
        validate_dataframe({"c": huge})


def test_input_arrays_are_left_unchanged():
    arr = np.array([3.0, np.nan, 1.0])
    validate_dataframe({"c": arr})
    np.testing.assert_array_equal(arr, [3.0, np.nan, 1.0])


def test_mutating_the_frame_from_a_conversion_is_refused():
    data = {}

    class Sneaky:
        def __index__(self):
            data.pop("b", None)
            return 1

    data["a"] = [Sneaky(), Sneaky()]
    data["b"] = [1.0, 2.0]
    with pytest.raises(RuntimeError, match="dictionary changed size during iteration"):
        validate_dataframe(data)


def test_shrinking_a_list_during_conversion_does_not_crash():
    values = []

    class Shrinker:
        def __index__(self):
            values.clear()
            return 1

    values.extend([Shrinker(), Shrinker(), Shrinker()])
    # The list empties while its kind is being decided: the column ends early, without rows.
    assert column_types({"c": values}) == (0, {"c": "Int"})


finite_floats = st.floats(allow_nan=False, allow_infinity=False)


@settings(max_examples=60, deadline=None)
@given(st.lists(st.one_of(st.none(), finite_floats), max_size=40))
def test_float_list_and_float64_array_give_the_same_report(values):
    as_array = np.array([np.nan if v is None else v for v in values], dtype=np.float64)
    assert report_json({"c": values}) == report_json({"c": as_array})


@settings(max_examples=60, deadline=None)
# At least one element: an empty list is a Float column, an empty int array an Int one.
@given(st.lists(st.integers(min_value=-(2**31), max_value=2**31 - 1), min_size=1, max_size=40))
def test_int_list_int64_and_int32_arrays_give_the_same_report(values):
    expected = report_json({"c": np.array(values, dtype=np.int64)})
    assert report_json({"c": values}) == expected
    assert report_json({"c": np.array(values, dtype=np.int32)}) == expected


@settings(max_examples=60, deadline=None)
@given(st.lists(st.floats(width=32, allow_nan=False, allow_infinity=False), max_size=40))
def test_float32_array_widens_exactly(values):
    arr32 = np.array(values, dtype=np.float32)
    assert report_json({"c": arr32}) == report_json({"c": arr32.astype(np.float64)})
