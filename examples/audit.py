"""A short tour: the module's version and what it offers."""

import tarvel_osgrim

print(f"tarvel_osgrim {tarvel_osgrim.__version__} (core {tarvel_osgrim.__rust_crate_version__})")
print("offers:", ", ".join(tarvel_osgrim.__all__))
