"""Audit a small frame with missing values and sentinels, and print what was found."""

import json

import numpy as np

import tarvel_osgrim

frame = {
    "age": np.array([34.0, 41.0, np.nan, 29.0, -999.0, 52.0, 38.0, np.nan, 45.0, 31.0, 27.0, 60.0]),
    "city": ["Oslo", "Bergen", "N/A", "Oslo", "", "Tromso", "oslo", "Bergen", "unknown", "Oslo",
             "Bergen", "Oslo"],
    "visits": [3, 1, 4, None, 2, 2, 9, 1, 3, 3, 1, 2],
    "email": ["a@example.com", "-", "b@example.org", "none", "c@example.net", "d@example.com",
              "e@example.com", "f@example.org", "g@example.org", "h@example.net", "i@example.com",
              "j@example.com"],
}

report = tarvel_osgrim.validate_dataframe(
    frame, label="customers", options={"null_masks": {"visits": [3]}}
)

print(f"tarvel_osgrim {tarvel_osgrim.__version__}: {report!r}")
print(f"{report.n_rows} rows x {report.n_cols} columns; severities {report.severity_counts}")
print(f"codes: {', '.join(report.finding_codes())}")
print()

# The JSON carries each finding's full record; read it back for the messages.
for finding in json.loads(report.to_json())["findings"]:
    column = finding["column"] or "(frame)"
    print(f"[{finding['severity']:7}] {finding['code']} {column}: {finding['message']}")

# The JSON reads back into an equal report.
assert tarvel_osgrim.parse_report_json(report.to_json()).to_json() == report.to_json()
