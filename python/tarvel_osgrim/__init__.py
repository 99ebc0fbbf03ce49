"""Audits tabular data: coded findings and deterministic JSON reports."""

from ._tarvel_osgrim import *  # noqa: F401,F403
from ._tarvel_osgrim import __all__, __rust_crate_version__, __version__  # noqa: F401
