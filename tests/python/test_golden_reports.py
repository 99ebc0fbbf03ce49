"""Whole reports of fixed frames compared byte for byte with committed JSON files.

Set TARVEL_REGEN_GOLDEN=1 to rewrite the files from the current build; review the diff before
committing it.
"""

import os
import pathlib

import numpy as np
import pytest

from tarvel_osgrim import validate_dataframe

GOLDEN_DIR = pathlib.Path(__file__).parent / "golden"
REGEN = os.environ.get("TARVEL_REGEN_GOLDEN") == "1"


def numeric_frame():
    rng = np.random.default_rng(11)
    n = 3000
    normal = rng.normal(50.0, 5.0, n)
    normal[rng.integers(0, n, 12)] = -999.0  # sentinel-like value
    normal[rng.integers(0, n, 5)] = 1e6  # extreme outliers
    normal[rng.random(n) < 0.03] = np.nan
    skewed = rng.lognormal(0.0, 1.5, n)
    negative = rng.normal(0.0, 1.0, n)
    negative[::97] = -1.0
    wide = rng.integers(-(2**62), 2**62, n, dtype=np.int64)
    narrow = rng.integers(0, 50, n, dtype=np.int64)
    narrow[::400] = 9999
    return {
        "normal": normal,
        "skewed": skewed,
        "negative": negative,
        "wide": wide,
        "narrow": narrow,
        "flag": rng.random(n) < 0.3,
        "rare_flag": rng.random(n) < 0.002,
        "zeros": np.zeros(n),
        "near_const": np.where(rng.random(n) < 0.995, 7, 8).astype(np.int64),
        "tiny_floats": np.round(rng.normal(0.0, 1e-9, n), 15),
        "signed_zero": np.array([0.0, -0.0] * (n // 2)),
    }


def text_frame():
    rng = np.random.default_rng(23)
    n = 2500
    bases = ["Paris", "Zürich", "São Paulo", "New York", "Köln", "Montréal", "Ōsaka"]
    variants = []
    for base in bases:
        variants += [base, base.lower(), base.upper(), f" {base}", f"{base} ", f"{base}."]
    variants += ["Zurich", "Sao Paulo", "Koln", "Montreal", "Osaka"]  # accents dropped
    variants += ["ZÃ¼rich", "SÃ£o Paulo", "KÃ¶ln"]  # mojibake
    variants += ["Zu\u0308rich", "Ko\u0308ln", "Montre\u0301al"]  # decomposed accents
    variants += ["Pаris", "Νew York"]  # Cyrillic a, Greek capital nu
    variants += ["New Yrok", "Parsi", "Zurch"]  # near-duplicates by typo
    variants += ["N/A", "", "unknown", "-", "null"]
    picks = rng.integers(0, len(variants), n)
    city = [variants[k] for k in picks]
    levels = [f"level_{k:03d}" for k in range(120)]
    code = [levels[k] for k in rng.integers(0, len(levels), n)]
    ident = [f"id-{k:06d}" for k in rng.permutation(n)]
    digits = [str(int(k)) for k in rng.integers(0, 40, n)]
    mixed = [["1", "2", "3", "10", "20", "a", "b"][k] for k in rng.integers(0, 7, n)]
    return {
        "city": city,
        "code": code,
        "ident": ident,
        "digits": digits,
        "mixed": mixed,
        "const_text": ["same"] * n,
        "with_none": [None if k % 9 == 0 else v for k, v in enumerate(city)],
    }


def pii_frame():
    rng = np.random.default_rng(5)
    n = 1500
    users = [f"user{k}" for k in range(300)]
    domains = ["example.com", "mail.example.org", "corp.example.net"]
    email = [f"{users[a]}@{domains[b]}" for a, b in zip(rng.integers(0, 300, n), rng.integers(0, 3, n))]
    phone = [f"+1 (555) {a:03d}-{b:04d}" for a, b in zip(rng.integers(0, 1000, n), rng.integers(0, 10000, n))]
    ssn = [f"{a:03d}-{b:02d}-{c:04d}" for a, b, c in
           zip(rng.integers(100, 900, n), rng.integers(10, 99, n), rng.integers(1000, 9999, n))]
    alphabet = np.array(list("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"))
    keys = ["sk_" + "".join(alphabet[rng.integers(0, len(alphabet), 32)]) for _ in range(n)]
    notes = [["call me", f"mail {email[k]}", "n/a", f"tel {phone[k]}"][k % 4] for k in range(n)]
    return {"email": email, "phone": phone, "ssn": ssn, "api_key": keys, "notes": notes}


def duplicate_frame():
    rng = np.random.default_rng(31)
    n = 2000
    a = rng.integers(0, 6, n, dtype=np.int64)
    b = rng.integers(0, 3, n, dtype=np.int64)
    c = [["x", "y", "X", "x "][k] for k in rng.integers(0, 4, n)]
    d = rng.integers(0, 2, n).astype(np.float64)
    d[rng.random(n) < 0.1] = np.nan
    return {"a": a, "b": b, "c": c, "d": d}


def mixed_frame():
    rng = np.random.default_rng(43)
    n = 4000
    values = rng.normal(100.0, 15.0, n)
    values[rng.random(n) < 0.05] = np.nan
    levels = [f"level_{k}" for k in range(200)] + ["N/A", "", "unknown"]
    weights = np.full(len(levels), 1.0)
    weights[-3:] = 8.0
    weights /= weights.sum()
    picks = rng.choice(len(levels), size=n, p=weights)
    return {
        "f": values,
        "i": rng.integers(0, 1_000_000, n, dtype=np.int64),
        "b": rng.random(n) < 0.5,
        "s": [levels[k] for k in picks],
        "unique_text": [f"row {k} of {n}" for k in range(n)],
        "empty_floats": [None] * n,
    }


def small_frames():
    return {
        "x": [1.0, 2.0, 2.0, 3.0, float("nan")],
        "y": ["a", "a", "b", None, "a"],
        "z": [True, True, False, True, True],
    }


FRAMES = {
    "numeric": (numeric_frame, {}),
    "text": (text_frame, {}),
    "pii": (pii_frame, {}),
    "duplicates": (duplicate_frame, {"null_masks": {"a": [0, 5, 7, 99999]}}),
    "mixed": (mixed_frame, {"dataset_label": "mixed"}),
    "small": (small_frames, {}),
}


@pytest.mark.parametrize("name", sorted(FRAMES))
def test_report_matches_golden_file(name):
    build, options = FRAMES[name]
    text = validate_dataframe(build(), options=options).to_json()
    path = GOLDEN_DIR / f"{name}.json"
    if REGEN:
        path.write_text(text, encoding="utf-8")
    assert path.read_text(encoding="utf-8") == text
