"""Properties of frame conversion over generated input: arbitrary lists of Python objects and
NumPy arrays of every dtype, byte order, stride and alignment. Every outcome is a report or an
ordinary exception with a message, and the same input twice gives the same outcome."""

import fractions
import json

import numpy as np
from hypothesis import given, settings
from hypothesis import strategies as st

from tarvel_osgrim import validate_dataframe


class Hook:
    """An object whose __index__ or __float__ returns a value or raises an ordinary error."""

    def __init__(self, index=None, to_float=None):
        self.index = index
        self.to_float = to_float

    def __index__(self):
        if isinstance(self.index, Exception):
            raise self.index
        if self.index is None:
            raise TypeError("no index")
        return self.index

    def __float__(self):
        if isinstance(self.to_float, Exception):
            raise self.to_float
        if self.to_float is None:
            raise TypeError("no float")
        return self.to_float

    def __repr__(self):
        return f"Hook({self.index!r}, {self.to_float!r})"


errors = st.sampled_from([ValueError("v"), TypeError("t"), OverflowError("o"), ArithmeticError()])
huge_ints = st.sampled_from([2**63 - 1, -(2**63), 2**63, -(2**63) - 1, 2**70, -(10**400)])


def weighted(*choices):
    """One of the strategies, each drawn with its relative weight."""
    table = [strategy for weight, strategy in choices for _ in range(weight)]
    return st.integers(min_value=0, max_value=len(table) - 1).flatmap(lambda i: table[i])


surrogate_text = st.text(
    st.one_of(st.characters(), st.characters(min_codepoint=0xD800, max_codepoint=0xDFFF)),
    min_size=1,
    max_size=6,
)
texts = weighted((6, st.text(max_size=6)), (1, surrogate_text))
elements = st.one_of(
    st.none(),
    st.booleans(),
    st.integers(min_value=-5, max_value=5),
    st.integers(),
    huge_ints,
    st.floats(),
    st.sampled_from([float("nan"), -0.0, float("inf"), -float("inf")]),
    texts,
    st.sampled_from(["", "NA", "null", "-999", "a@b.co", "Москва"]),
    st.sampled_from([np.True_, np.False_, np.float32(1.5), np.int64(3), np.float64("nan")]),
    st.sampled_from([b"x", {}, (1,), fractions.Fraction(1, 3), object()]),
    st.builds(Hook, st.one_of(st.none(), st.integers(), errors), st.one_of(st.none(), st.floats(), errors)),
)
# Lists whose elements mostly share one kind, with strays: the kind decision and the
# conversion of later elements both get exercised.
lists = st.one_of(
    st.lists(elements, max_size=12),
    st.lists(st.one_of(st.integers(min_value=-3, max_value=3), st.none()), max_size=12).flatmap(
        lambda xs: st.lists(elements, max_size=2).map(lambda tail: xs + tail)
    ),
)

DTYPES = ["<f8", ">f8", "<i8", ">i8", "?", "<f4", ">f4", "<i4", ">i4", "i1", "u1", "<u8", "<f2",
          "<c16", "U3", "O", "M8[ns]"]


@st.composite
def arrays(draw):
    dtype = np.dtype(draw(st.sampled_from(DTYPES)))
    n = draw(st.integers(min_value=0, max_value=12))
    if dtype.kind in "fc":
        values = draw(st.lists(st.floats(width=16) | st.sampled_from([np.nan, -0.0]), min_size=n, max_size=n))
    elif dtype.kind in "iu":
        values = draw(st.lists(st.integers(min_value=0, max_value=100), min_size=n, max_size=n))
    elif dtype.kind == "b":
        values = draw(st.lists(st.booleans(), min_size=n, max_size=n))
    elif dtype.kind == "U":
        values = draw(st.lists(st.text(max_size=3), min_size=n, max_size=n))
    elif dtype.kind == "M":
        values = draw(st.lists(st.integers(min_value=0, max_value=10**9), min_size=n, max_size=n))
    else:
        values = draw(st.lists(elements, min_size=n, max_size=n))
    base = np.empty(n, dtype=dtype)
    for i, v in enumerate(values):  # one by one: an object array must not unpack tuples
        base[i] = v
    layout = draw(st.sampled_from(["plain", "misaligned", "step", "reversed", "2d", "0d", "fortran", "readonly"]))
    if layout == "misaligned" and dtype.kind not in "OUM":
        offset = draw(st.integers(min_value=1, max_value=7))
        return np.frombuffer(b"\0" * offset + base.tobytes(), dtype=dtype, offset=offset)
    if layout == "step":
        return np.repeat(base, 2)[::2]
    if layout == "reversed":
        return base[::-1]
    if layout == "2d":
        return base.reshape(1, n)
    if layout == "0d":
        return base[0] if n else np.array(0.0)
    if layout == "fortran":
        return np.asfortranarray(base.reshape(n, 1))[:, 0]
    if layout == "readonly":
        base.flags.writeable = False
    return base


columns = st.one_of(lists, arrays())
keys = weighted((12, st.sampled_from("abcd")), (4, st.text(max_size=4)), (1, surrogate_text), (1, st.just(1)))
frames = st.dictionaries(keys, columns, max_size=4)


def outcome(data):
    """The report JSON, or the type and text of the exception; any other exception escapes."""
    try:
        return validate_dataframe(data).to_json()
    except (TypeError, ValueError, OverflowError, MemoryError) as e:
        assert str(e), f"{type(e).__name__} without a message"
        return (type(e), str(e))


@settings(max_examples=300, deadline=None)
@given(frames)
def test_every_frame_gives_a_report_or_an_ordinary_error_and_the_same_twice(data):
    first = outcome(data)
    assert outcome(data) == first
    if isinstance(first, str):
        json.loads(first)


@settings(max_examples=150, deadline=None)
@given(arrays())
def test_accepted_arrays_read_like_their_aligned_contiguous_copy(arr):
    got = outcome({"c": arr})
    if isinstance(got, str):
        # Whatever layout was accepted, the values are those of a fresh native copy.
        assert got == outcome({"c": np.array(arr, dtype=arr.dtype.newbyteorder("="))})
