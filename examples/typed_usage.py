"""Typed use of the package: `mypy --strict` accepts this script as it stands."""

from __future__ import annotations

import numpy as np
from numpy.typing import NDArray

import tarvel_osgrim
from tarvel_osgrim import OsgrimReport, StreamingValidator, validate_dataframe


def measurements(n: int) -> dict[str, NDArray[np.float64]]:
    """A frame of float columns, typed as precisely as NumPy allows."""
    rng = np.random.default_rng(7)
    return {"height": rng.normal(170.0, 8.0, n), "weight": rng.normal(70.0, 9.0, n)}


def summary(report: OsgrimReport) -> str:
    counts: dict[str, int] = report.severity_counts
    return f"{report.n_rows}x{report.n_cols}: {report.n_findings} findings {counts}"


def main() -> None:
    numeric = measurements(200)
    print(summary(validate_dataframe(numeric, label="measurements")))

    # Lists of one kind each; None marks a missing value.
    mixed: dict[str, list[float | None] | list[str | None] | NDArray[np.int64]] = {
        "score": [0.5, None, 0.75, 0.25],
        "city": ["Oslo", "Bergen", None, "Oslo"],
        "visits": np.array([3, 1, 0, 2], dtype=np.int64),
    }
    options: dict[str, object] = {"dataset_label": "visits", "null_masks": {"city": [2]}}
    report = tarvel_osgrim.validate_dataframe(mixed, options=dict(options))
    codes: list[str] = report.finding_codes()
    print(summary(report), codes)

    text: str = tarvel_osgrim.emit_report_json(report)
    assert tarvel_osgrim.parse_report_json(text).to_json() == report.to_json()

    stream = StreamingValidator("chunks", config={"sample_cap": 1000})
    for start in range(0, 200, 50):
        chunk = {name: column[start : start + 50].copy() for name, column in numeric.items()}
        stream.ingest_chunk(chunk)
    print(summary(stream.into_report()))
    print(tarvel_osgrim.__version__, len(tarvel_osgrim.__all__))


if __name__ == "__main__":
    main()
