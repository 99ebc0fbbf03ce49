"""The examples run as a user runs them and print what they promise."""

import pathlib
import subprocess
import sys

import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def run_example(name):
    result = subprocess.run(
        [sys.executable, str(EXAMPLES / name)], capture_output=True, text=True, timeout=300
    )
    assert result.returncode == 0, result.stderr
    return result.stdout


@pytest.mark.parametrize(
    "name, expected",
    [
        ("audit.py", ["12 rows x 4 columns", "E9001"]),
        ("typed_usage.py", ["200x2:", "4x3:"]),
        # Missing dates, texts and nullable ints reach the report through the null masks.
        (
            "from_pandas.py",
            [
                "null masks: {'signed_up': [2, 7], 'city': [2, 5], 'visits': [3]}",
                "12 rows x 4 columns",
            ],
        ),
    ],
)
def test_example_runs(name, expected):
    if name == "from_pandas.py":
        pytest.importorskip("pandas")
    out = run_example(name)
    for text in expected:
        assert text in out
