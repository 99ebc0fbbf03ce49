"""Audits tabular data: coded findings and deterministic JSON reports.

Every name below is re-exported by the package `tarvel_osgrim`.
"""

from collections.abc import Sequence
from typing import Any, TypeVar, final, type_check_only

import numpy as np
from numpy.typing import NDArray

__version__: str
__rust_crate_version__: str
# Registration order; a name joins this list when the module registers it.
__all__ = [
    "validate_dataframe",
    "compare_drift",
    "validate_and_compare",
    "belief_report",
    "causal_guardrail",
    "detect_temporal_issues",
    "emit_report_json",
    "parse_report_json",
    "make_audit_event",
    "apply_policy",
    "OsgrimReport",
    "InductionRiskReport",
    "BeliefReport",
    "CausalGuardrailReport",
    "StreamingValidator",
    "LineageBuilder",
    "LineageGraph",
    "AuditEvent",
    "PolicyResult",
    "__version__",
    "__rust_crate_version__",
]

# One column: a 1-D contiguous NumPy array of one of these dtypes, or a list. Lists are typed
# loosely because their kind is decided at run time by their first non-None element.
_Column = (
    NDArray[np.float64]
    | NDArray[np.int64]
    | NDArray[np.bool_]
    | NDArray[np.float32]
    | NDArray[np.int32]
    | list[Any]
)
# A frame must be a dict (or dict subclass) at run time. Typed through a variable so that a
# `dict[str, NDArray[np.float64]]` is accepted although dict is invariant in its values.
_ColumnT = TypeVar("_ColumnT", bound=_Column)

@type_check_only
class _BindingType(type):
    """The metaclass of the extension's classes."""

def validate_dataframe(
    data: dict[str, _ColumnT],
    label: str = "dataset",
    options: dict[str, Any] | None = None,
) -> OsgrimReport:
    """Validate one frame and return its report; problems in the data become findings.

    `data` maps column names to columns, in the order they should be reported:
    - a 1-D contiguous NumPy array of float64, int64, bool, float32 or int32 (float32 and
      int32 are widened; any other dtype, a 2-D array or a strided view raises ValueError);
    - a list, whose kind is set by its first element that is not None: a float (or an int too
      large for 64 bits) gives a Float column, an int gives an Int column, a str a Str column,
      and a NumPy bool scalar a Bool column. A Python bool is an int, so a list of True and
      False is an Int column of 1 and 0. Tuples are refused.
    All columns must have the same length. None in a list stands for a missing value and
    becomes NaN in a Float column (counted as missing), and 0, false or the empty text in an
    Int, Bool or Str column; declare those rows missing with `null_masks`. An empty list, or
    a list of None only, is a Float column of NaN.

    `label` names the dataset in the report.

    `options` is a dict; these keys are read and any other key is ignored:
    - "dataset_label": str, replaces `label`;
    - "config": dict, accepted and not read (the validation settings stay at their defaults);
    - "null_masks": dict from column name to a sequence of row indices (list, tuple, range or
      integer array) that count as missing in that column.

    From pandas: pass `np.ascontiguousarray(s.to_numpy(dtype=np.float64))` (or int64, bool) for
    numeric columns, a list of str with None for missing values for text columns, and
    datetimes as int64 nanoseconds (`s.to_numpy(dtype="datetime64[ns]").view(np.int64)`),
    declaring their missing rows in "null_masks"; examples/from_pandas.py does this.

    Raises TypeError for arguments of the wrong type, ValueError for a column that cannot be
    converted (the message names it) or columns of unequal length, OverflowError for a
    negative row index.
    """

def compare_drift(
    train: dict[str, _ColumnT],
    test: dict[str, _ColumnT],
    drift_config: dict[str, Any] | None = None,
) -> InductionRiskReport:
    """Compare two DataFrames (train vs test) and emit an InductionRiskReport.

    Both frames take the form `validate_dataframe` takes; `drift_config` overrides the
    thresholds (unknown keys are ignored)."""

def validate_and_compare(
    train: dict[str, _ColumnT],
    test: dict[str, _ColumnT],
    label: str = "dataset",
    options: dict[str, Any] | None = None,
    drift_config: dict[str, Any] | None = None,
) -> tuple[OsgrimReport, InductionRiskReport, BeliefReport]:
    """Combined validate + drift + belief: validates `train`, compares it with `test` and
    scores the validation report with the drift findings folded in."""

def belief_report(report: OsgrimReport, model: dict[str, Any] | None = None) -> BeliefReport:
    """Condenses a validation report into belief scores between 0 and 1."""

def causal_guardrail(
    data: dict[str, _ColumnT],
    target_column: str | None = None,
    causal_config: dict[str, Any] | None = None,
    label_text: str | None = None,
    interpret_model_explanation_as_causal: bool = False,
) -> CausalGuardrailReport:
    """Warns where the frame's correlations, missing confounders or the causal wording of
    `label_text` could be read as causation; `data` takes the form `validate_dataframe` takes."""

def detect_temporal_issues(
    data: dict[str, _ColumnT],
    time_col: str,
    config: dict[str, Any] | None = None,
) -> list[str]:
    """The finding codes of the time column's order, leakage and gap checks."""

def emit_report_json(report: OsgrimReport) -> str:
    """The report as compact JSON text; the same text as `report.to_json()`."""

def parse_report_json(json: str) -> OsgrimReport:
    """Reads report JSON back into a report; raises ValueError for malformed text."""

def make_audit_event(
    run_label: str, seq: int, kind: str, subject_id: int, note: str
) -> AuditEvent:
    """Construct an audit event; `LineageBuilder` numbers its events itself."""

def apply_policy(report: OsgrimReport, policy: dict[str, Any]) -> PolicyResult:
    """Applies a policy dict ("suppressions", "owners", "requirements") to a report."""

@final
class OsgrimReport(metaclass=_BindingType):
    """A validation report. Made by the module's functions; it has no constructor."""

    def to_json(self) -> str:
        """The report as compact JSON with a fixed key order; equal reports give equal text."""

    def finding_codes(self) -> list[str]:
        """The code of every finding in report order (duplicates kept)."""

    @property
    def n_findings(self) -> int: ...
    @property
    def severity_counts(self) -> dict[str, int]:
        """Findings per severity, keys "info", "notice", "warning", "error" in this order."""

    @property
    def n_rows(self) -> int: ...
    @property
    def n_cols(self) -> int: ...

@final
class InductionRiskReport(metaclass=_BindingType):
    """Train/test drift findings of `compare_drift`."""

    def finding_codes(self) -> list[str]: ...
    def to_json(self) -> str: ...
    @property
    def n_train(self) -> int: ...
    @property
    def n_test(self) -> int: ...
    @property
    def shared_columns(self) -> list[str]: ...
    @property
    def train_only_columns(self) -> list[str]: ...
    @property
    def test_only_columns(self) -> list[str]: ...
    @property
    def n_findings(self) -> int: ...

@final
class BeliefReport(metaclass=_BindingType):
    """Belief scores between 0 and 1 of `belief_report`."""

    def score_dict(self) -> dict[str, float]: ...
    @property
    def overall(self) -> float: ...
    @property
    def schema_score(self) -> float: ...
    @property
    def missingness_score(self) -> float: ...
    @property
    def drift_score(self) -> float: ...
    @property
    def leakage_score(self) -> float: ...
    @property
    def lineage_score(self) -> float: ...
    @property
    def sample_score(self) -> float: ...
    @property
    def duplication_score(self) -> float: ...
    @property
    def constraint_score(self) -> float: ...
    @property
    def assumptions(self) -> list[str]: ...

@final
class CausalGuardrailReport(metaclass=_BindingType):
    """Association-versus-causation warnings of `causal_guardrail`."""

    @property
    def n_warnings(self) -> int: ...
    @property
    def n_correlations(self) -> int: ...
    @property
    def n_confounder_hints(self) -> int: ...
    def warning_kinds(self) -> list[str]: ...

@final
class StreamingValidator(metaclass=_BindingType):
    """Validates a frame that arrives in chunks.

    The first chunk with columns fixes the schema (names, order and kinds); later chunks must
    match it. Each Int, Float and Str column keeps only its first `sample_cap` values; a Bool
    column keeps a count of rows and of true values. The report covers the kept values only:
    once more than `sample_cap` rows have arrived it describes a sample, not the whole stream.
    """

    def __init__(self, label: str = "dataset", config: dict[str, Any] | None = None) -> None:
        """`config` keys read: "sample_cap" (default 100000), the most values kept per column,
        and "distinct_cap" (default 100000), stored and not used. Both are non-negative ints;
        other keys are ignored."""

    def ingest_chunk(self, chunk: dict[str, _ColumnT]) -> None:
        """Adds one chunk, a dict of columns in the form `validate_dataframe` takes."""

    def into_report(self, options: dict[str, Any] | None = None) -> OsgrimReport:
        """Validates the kept values and finalises the validator; a second call raises.

        `options` is read as by `validate_dataframe`; with options and no "dataset_label" the
        report is labelled "stream".
        """

@final
class LineageBuilder(metaclass=_BindingType):
    """Records how derived datasets came about; `finish` hands back the graph."""

    def __init__(self, run_label: str) -> None: ...
    def add_impression(
        self, source: str, kind: str = "dataset", n_rows: int = 0, columns: Sequence[str] = ...
    ) -> int: ...
    def add_idea(
        self,
        name: str,
        op_id: str,
        parents: Sequence[int],
        params: dict[str, str] | None = None,
        seed: int | None = None,
    ) -> int: ...
    def audit_note(self, kind: str, subject_id: int, note: str) -> None: ...
    def finish(self) -> LineageGraph: ...

@final
class LineageGraph(metaclass=_BindingType):
    """A finished lineage graph with its audit trail."""

    def ancestors(self, node_id: int) -> list[int]: ...
    def is_acyclic(self) -> bool: ...
    def validate_audit_monotonic(self) -> None: ...
    def emit_text(self) -> str: ...
    def emit_mermaid(self) -> str: ...
    @property
    def root_fingerprint(self) -> int: ...
    @property
    def n_nodes(self) -> int: ...
    @property
    def n_edges(self) -> int: ...
    @property
    def n_audit_events(self) -> int: ...

@final
class AuditEvent(metaclass=_BindingType):
    """One entry of an audit trail."""

    @property
    def id(self) -> int: ...
    @property
    def run_label(self) -> str: ...
    @property
    def seq(self) -> int: ...
    @property
    def kind(self) -> str: ...
    @property
    def subject_id(self) -> int: ...
    @property
    def note(self) -> str: ...

@final
class PolicyResult(metaclass=_BindingType):
    """Suppressions, owner attributions and requirement results of `apply_policy`."""

    def gate_fails(self) -> bool: ...
    def all_requirements_satisfied(self) -> bool: ...
    def remaining_codes(self) -> list[str]: ...
    @property
    def n_suppressed(self) -> int: ...
    @property
    def n_remaining(self) -> int: ...
    @property
    def n_attributions(self) -> int: ...
