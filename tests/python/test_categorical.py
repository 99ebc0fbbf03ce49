"""Categorical-quality findings as validate_dataframe reports them."""

import json

import numpy as np
import pytest

from tarvel_osgrim import validate_dataframe

CATEGORICAL_CODES = {"E9016", "E9017", "E9080", "E9081", "E9082"}
CATEGORICAL_CODES |= {"E9083", "E9084", "E9085", "E9086"}


def findings(data):
    return json.loads(validate_dataframe(data).to_json())["findings"]


def categorical_codes(data):
    return {f["code"] for f in findings(data)} & CATEGORICAL_CODES


def sample_of(data, code):
    (finding,) = [f for f in findings(data) if f["code"] == code]
    (sample,) = [e["value"] for e in finding["evidence"] if e["label"] == "sample"]
    return sample


@pytest.mark.parametrize("n_rows, examined", [(9, False), (10, True)])
def test_small_frames_get_no_categorical_finding(n_rows, examined):
    values = ["x"] * (n_rows - 2) + ["Yes", "yes"]
    assert bool(categorical_codes({"c": values})) is examined


VALUES_60_OF_100 = [i % 60 for i in range(100)]


@pytest.mark.parametrize(
    "column",
    [
        VALUES_60_OF_100,
        [float(v) for v in VALUES_60_OF_100],
        np.array(VALUES_60_OF_100, dtype=np.int64),
        np.array(VALUES_60_OF_100, dtype=np.float32),
        np.array([v % 3 == 0 for v in VALUES_60_OF_100]),
    ],
    ids=["int list", "float list", "int64", "float32", "bool"],
)
def test_non_text_columns_never_get_categorical_findings(column):
    assert categorical_codes({"v": column}) == set()


@pytest.mark.parametrize(
    "values, code, sample",
    [
        (
            ["Caf\u00e9"] * 5 + ["Cafe\u0301"] * 5,
            "E9086",
            '"Cafe"=>"Cafe\\u{301}"(NFD):5|"Caf\u00e9"(NFC):5',
        ),
        (
            ["\u041coscow"] * 4 + ["Paris"] * 6,
            "E9083",
            '"\u041coscow"(2sc:[cyrillic,latin]):4',
        ),
        (
            ["Premium"] * 3 + ["premium"] * 5 + ["basic"] * 2,
            "E9080",
            '"premium"=>"Premium":3|"premium":5',
        ),
    ],
    ids=["nfc-nfd", "mixed-script", "case-fold"],
)
def test_samples_survive_the_report_json(values, code, sample):
    assert sample_of({"c": values}, code) == sample
