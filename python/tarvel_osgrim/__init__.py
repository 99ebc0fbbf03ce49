"""Audits tabular data: coded findings and deterministic JSON reports."""

from ._tarvel_osgrim import *  # noqa: F401,F403
# `as __all__` lets type checkers take the names from the stub's literal list.
from ._tarvel_osgrim import __all__ as __all__  # noqa: F401
from ._tarvel_osgrim import __rust_crate_version__, __version__  # noqa: F401
