"""Audit a pandas DataFrame: turn it into the dict of columns that tarvel_osgrim takes.

pandas is this example's own import; tarvel_osgrim itself needs only NumPy.
"""

import numpy as np
import pandas as pd

import tarvel_osgrim


def to_columns(frame: pd.DataFrame) -> tuple[dict, dict]:
    """The frame's columns in the accepted forms, and the null masks of their missing rows.

    - float columns: contiguous float64 arrays; NaN already counts as missing;
    - integer and bool columns: contiguous int64 or bool arrays;
    - datetimes: int64 nanoseconds since the epoch, missing (NaT) rows filled with 0;
    - anything else: a list of str with None where a value is missing.
    Rows that are missing in a non-float column are declared in the null masks, since the
    column itself cannot show them (None in a str list becomes the empty text).
    """
    columns, null_masks = {}, {}
    for name, series in frame.items():
        missing = series.isna().to_numpy()
        if pd.api.types.is_float_dtype(series.dtype):
            columns[name] = np.ascontiguousarray(series.to_numpy(dtype=np.float64))
            continue  # NaN marks its own missing rows
        if pd.api.types.is_datetime64_any_dtype(series.dtype):
            stamps = series.to_numpy(dtype="datetime64[ns]").view(np.int64)
            columns[name] = np.ascontiguousarray(np.where(missing, 0, stamps))
        elif pd.api.types.is_bool_dtype(series.dtype):
            columns[name] = np.ascontiguousarray(series.to_numpy(dtype=bool, na_value=False))
        elif pd.api.types.is_integer_dtype(series.dtype):
            columns[name] = np.ascontiguousarray(series.to_numpy(dtype=np.int64, na_value=0))
        else:
            columns[name] = [None if gap else str(v) for v, gap in zip(series.tolist(), missing)]
        if missing.any():
            null_masks[name] = np.flatnonzero(missing).tolist()
    return columns, null_masks


frame = pd.DataFrame(
    {
        "signed_up": pd.to_datetime(
            ["2024-01-03", "2024-01-05", None, "2024-02-11", "2024-02-12", "2024-03-01",
             "2024-03-02", None, "2024-03-09", "2024-03-10", "2024-03-15", "2024-03-20"]
        ),
        "city": ["Oslo", "Bergen", None, "Oslo", "Tromso", None, "Oslo", "Bergen", "Oslo",
                 "oslo", "Bergen", "Oslo"],
        "visits": pd.array([3, 1, 4, None, 2, 2, 9, 1, 3, 3, 1, 2], dtype="Int64"),
        "spend": [12.5, 8.0, np.nan, 14.25, 9.5, 11.0, 250.0, 10.5, 12.0, np.nan, 9.75, 13.0],
    }
)

columns, null_masks = to_columns(frame)
report = tarvel_osgrim.validate_dataframe(
    columns, label="signups", options={"null_masks": null_masks}
)

print(f"null masks: {null_masks}")
print(f"{report.n_rows} rows x {report.n_cols} columns; severities {report.severity_counts}")
print(f"codes: {', '.join(report.finding_codes())}")
