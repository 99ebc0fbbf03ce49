"""Conversions under hostile input: interrupts raised by Python code that a conversion runs, and
NumPy arrays whose elements are not aligned for their type."""

import json
import signal

import numpy as np
import pytest

from tarvel_osgrim import (
    StreamingValidator,
    apply_policy,
    belief_report,
    causal_guardrail,
    compare_drift,
    detect_temporal_issues,
    validate_and_compare,
    validate_dataframe,
)


class Abort(BaseException):
    """A BaseException of the caller's own: like KeyboardInterrupt, never an ordinary error."""


class Raising:
    """Runs `action` from whichever conversion hook the converter calls."""

    def __init__(self, action):
        self.action = action

    def __index__(self):
        return self.action()

    def __float__(self):
        return self.action()

    def __len__(self):
        return self.action()

    def __iter__(self):
        return iter([])

    def __getitem__(self, i):
        raise IndexError(i)


class FloatOnly:
    """A float-like object without __index__: the kind decision reaches its __float__."""

    def __init__(self, action):
        self.action = action

    def __float__(self):
        return self.action()


def raiser(exc):
    def action():
        raise exc

    return action


def ctrl_c():
    # A real Ctrl-C: the signal handler raises KeyboardInterrupt inside this Python code.
    signal.raise_signal(signal.SIGINT)
    return 1


class StrFails(Exception):
    """An ordinary error whose text cannot be rendered without an interrupt."""

    def __str__(self):
        raise KeyboardInterrupt


def streaming(config):
    return lambda: StreamingValidator("s", config)


def ingest(chunk):
    return lambda: StreamingValidator().ingest_chunk(chunk)


def into_report(options):
    def call():
        sv = StreamingValidator()
        sv.ingest_chunk({"a": [1.0]})
        sv.into_report(options)

    return call


INTERRUPTS = [KeyboardInterrupt("stop"), SystemExit(3), GeneratorExit(), Abort()]

# Each call makes one conversion run Python code that raises `exc` (or sends a real SIGINT).
CALLS = {
    "list element, Int": lambda a: validate_dataframe({"c": [1, Raising(a)]}),
    "list element, Float": lambda a: validate_dataframe({"c": [1.5, FloatOnly(a)]}),
    "kind decision by __index__": lambda a: validate_dataframe({"c": [None, Raising(a)]}),
    "kind decision by __float__": lambda a: validate_dataframe({"c": [FloatOnly(a)]}),
    "later column": lambda a: validate_dataframe({"a": [1.0], "b": [Raising(a), 2]}),
    "null mask index": lambda a: validate_dataframe(
        {"c": [1.0]}, options={"null_masks": {"c": [0, Raising(a)]}}
    ),
    "null mask length": lambda a: validate_dataframe(
        {"c": [1.0]}, options={"null_masks": {"c": Raising(a)}}
    ),
    "streaming cap": lambda a: streaming({"sample_cap": Raising(a)})(),
    "streaming chunk": lambda a: ingest({"c": [Raising(a)]})(),
    "streaming report options": lambda a: into_report({"null_masks": {"a": [Raising(a)]}})(),
    "drift frame": lambda a: compare_drift({"c": [1.0]}, {"c": [Raising(a)]}),
    "drift config": lambda a: compare_drift({"c": [1.0]}, {"c": [1.0]}, {"ks_d_warn": Raising(a)}),
    "validate and compare config": lambda a: validate_and_compare(
        {"c": [1.0]}, {"c": [1.0]}, drift_config={"n_bins": Raising(a)}
    ),
    "belief model": lambda a: belief_report(
        validate_dataframe({"c": [1.0]}), {"warning": FloatOnly(a)}
    ),
    "causal config": lambda a: causal_guardrail(
        {"c": [1.0]}, causal_config={"confounder_threshold": FloatOnly(a)}
    ),
    "temporal config": lambda a: detect_temporal_issues(
        {"t": [1, 2]}, "t", {"gap_threshold": Raising(a)}
    ),
    "policy threshold": lambda a: apply_policy(
        validate_dataframe({"c": [1.0]}),
        {"requirements": [{"code": "E9001", "operator": "le", "threshold": Raising(a)}]},
    ),
}


@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
@pytest.mark.parametrize("exc", INTERRUPTS, ids=lambda e: type(e).__name__)
def test_interrupts_propagate_unchanged(call, exc):
    try:
        with pytest.raises(BaseException) as info:
            call(raiser(exc))
        assert info.value is exc  # the very object: neither wrapped nor replaced
    finally:
        exc.__traceback__ = None  # the shared exception must not keep the call's objects alive


@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
def test_a_real_ctrl_c_stops_the_call(call):
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        with pytest.raises(KeyboardInterrupt):
            call(ctrl_c)
    finally:
        signal.signal(signal.SIGINT, previous)


def test_an_interrupt_while_rendering_a_wrapped_error_propagates():
    with pytest.raises(KeyboardInterrupt):
        validate_dataframe({"c": [1, Raising(raiser(StrFails()))]})


@pytest.mark.parametrize(
    "column, inner",
    [
        ([1, Raising(raiser(ValueError("bad")))], "ValueError: bad"),
        ([FloatOnly(raiser(ArithmeticError("x")))], "TypeError: column list element type"),
    ],
)
def test_ordinary_errors_are_still_wrapped(column, inner):
    with pytest.raises(ValueError) as info:
        validate_dataframe({"c": column})
    assert str(info.value).startswith("column `c`: " + inner)


DTYPES = [np.float64, np.int64, np.bool_, np.float32, np.int32]


def misaligned(values, dtype, offset):
    """`values` as a 1-D array of `dtype` whose data starts `offset` bytes into its buffer."""
    raw = np.asarray(values, dtype=dtype).tobytes()
    arr = np.frombuffer(b"\0" * offset + raw, dtype=dtype, offset=offset)
    assert arr.ctypes.data % max(arr.itemsize, 1) == offset % arr.itemsize
    return arr


@pytest.mark.parametrize("dtype", DTYPES, ids=lambda d: np.dtype(d).name)
@pytest.mark.parametrize("offset", [1, 3])
def test_misaligned_arrays_read_like_aligned_ones(dtype, offset):
    values = [3, 0, 1, 7, 2, 0, 5, 1]
    arr = misaligned(values, dtype, offset)
    expected = json.loads(validate_dataframe({"c": np.array(arr)}).to_json())
    assert json.loads(validate_dataframe({"c": arr}).to_json()) == expected
