"""detect_temporal_issues: arguments, the config dict and the codes it returns."""

import numpy as np
import pytest

from tarvel_osgrim import detect_temporal_issues

I64_MAX = 2**63 - 1
I64_MIN = -(2**63)


@pytest.mark.parametrize(
    "data, config, codes",
    [
        ({"t": [1, 2, 3]}, None, []),
        ({"t": [1, 1, 2]}, None, []),
        ({"T": [1, 2, 3]}, None, ["E9054"]),
        ({"t": ["1", "2"]}, None, ["E9054"]),
        ({"t": np.array([True, False])}, None, ["E9054"]),
        ({}, {"max_timestamp": 0}, ["E9054"]),
        ({"t": [1, 3, 2, 5, 4]}, None, ["E9050"]),
        ({"t": [1, 3, 2, 5, 4]}, {}, ["E9050"]),
        ({"t": [5, 11, 12, 13, 14]}, {"max_timestamp": 10}, ["E9052"]),
        ({"t": [5, 10]}, {"max_timestamp": 10}, []),
        ({"t": [99]}, {"max_timestamp": 10, "gap_threshold": 0}, ["E9052"]),
        ({"t": [0, 5, 20, 40]}, {"gap_threshold": 10}, ["E9053"]),
        ({"t": [0, 10, 20]}, {"gap_threshold": 10}, []),
        ({"t": [9, 5, 1]}, {"gap_threshold": 0}, ["E9050"]),
        ({"t": [9, 5, 1]}, {"gap_threshold": -5}, ["E9050", "E9053"]),
        (
            {"t": [5, 1, 40]},
            {"max_timestamp": 20, "gap_threshold": 10},
            ["E9050", "E9052", "E9053"],
        ),
        ({"t": [I64_MIN, I64_MAX]}, {"gap_threshold": I64_MAX - 1}, ["E9053"]),
        ({"t": [I64_MAX, I64_MIN]}, {"gap_threshold": I64_MIN}, ["E9050"]),
        ({"t": [1.9, 1.2, 0.5]}, None, ["E9050"]),
        ({"t": [-1.9, -1.2]}, None, []),
        ({"t": [float("nan"), 0.0, -0.5]}, {"max_timestamp": 0}, []),
        ({"t": np.array([1e300, 2e300])}, {"max_timestamp": I64_MAX - 1}, ["E9052"]),
        ({"t": np.array([1e300, 2e300])}, {"max_timestamp": I64_MAX}, []),
        ({"t": np.array([3, 1], dtype=np.int32)}, None, ["E9050"]),
        ({"s": ["a", "b"], "t": [2, 1]}, {"unknown": None}, ["E9050"]),
    ],
)
def test_codes(data, config, codes):
    assert detect_temporal_issues(data, "t", config) == codes


def test_keywords_and_positions_agree():
    data = {"t": [5, 1, 40]}
    config = {"max_timestamp": 20}
    assert detect_temporal_issues(data, "t", config) == detect_temporal_issues(
        config=config, time_col="t", data=data
    )


@pytest.mark.parametrize("key", ["max_timestamp", "gap_threshold"])
@pytest.mark.parametrize(
    "value, error",
    [
        (None, TypeError),
        (1.5, TypeError),
        ("10", TypeError),
        (2**63, OverflowError),
        (I64_MIN - 1, OverflowError),
    ],
)
def test_config_errors(key, value, error):
    with pytest.raises(error) as info:
        detect_temporal_issues({"t": [1, 2]}, "t", {key: value})
    assert not str(info.value).startswith("argument")


@pytest.mark.parametrize("value", [I64_MIN, I64_MAX, np.int64(3), True])
def test_config_accepts_any_64_bit_integer(value):
    assert isinstance(detect_temporal_issues({"t": [1, 2]}, "t", {"max_timestamp": value}), list)


@pytest.mark.parametrize(
    "args, param",
    [
        (([1, 2], "t"), "data"),
        (({"t": [1]}, b"t"), "time_col"),
        (({"t": [1]}, None), "time_col"),
        (({"t": [1]}, "t", [("max_timestamp", 1)]), "config"),
    ],
)
def test_argument_type_errors_name_the_argument(args, param):
    with pytest.raises(TypeError, match=f"^argument '{param}': "):
        detect_temporal_issues(*args)


def test_call_errors():
    with pytest.raises(TypeError, match="time_col"):
        detect_temporal_issues({"t": [1]})
    with pytest.raises(TypeError):
        detect_temporal_issues({"t": [1]}, "t", None, None)


def test_frame_error_comes_before_config():
    with pytest.raises(ValueError, match="^DataFrame::from_columns failed: "):
        detect_temporal_issues({"t": [1, 2], "u": [1]}, "t", {"max_timestamp": None})
