#!/usr/bin/env bash
# Runs every test inside the virtual environment .venv (made with python3, or $PYTHON, when
# missing): gives the machine the system packages it lacks (tools/install_prerequisites.sh),
# installs the build and test tools, builds the extension and the C++ tests in one
# CMake build with warnings as errors, installs the package, then runs the C++ tests, the
# sanitizer lane with its short fuzz runs (tools/run_sanitized.sh), the stub and type checks
# and the Python tests. Exits non-zero on any failure.
# A second run recompiles only what changed (the build tree build/test persists).
set -euo pipefail
cd "$(dirname "$0")/.."

PYTHON="${PYTHON:-python3}"
VENV=.venv
BUILD_DIR=build/test
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}"

echo "== system packages"
PYTHON="$PYTHON" bash tools/install_prerequisites.sh

if [ ! -x "$VENV/bin/python" ]; then
  echo "== creating $VENV with $PYTHON"
  "$PYTHON" -m venv "$VENV"
fi
PY="$PWD/$VENV/bin/python"

echo "== build and test tools"
# Read from pyproject.toml, so that its lists stay the only ones: the build system's
# requirements, the package's dependencies and its test extras.
mapfile -t requirements < <("$PY" - <<'EOF'
import pathlib, re
text = pathlib.Path("pyproject.toml").read_text()
for key in ("requires", "dependencies", "test"):
    match = re.search(r"^%s = \[(.*?)\]" % key, text, re.M | re.S)
    for item in re.findall(r'"([^"]+)"', match.group(1)):
        print(item)
EOF
)
"$PY" -m pip install --quiet "${requirements[@]}"

echo "== building the extension and the C++ tests, installing the package"
# No build isolation: the build tree keeps the tools' paths, so an unchanged tree is not
# compiled again.
"$PY" -m pip install --quiet --no-deps --no-build-isolation \
  --config-settings build-dir="$BUILD_DIR" \
  --config-settings cmake.define.TARVEL_BUILD_TESTS=ON \
  --config-settings cmake.define.TARVEL_WERROR=ON \
  .

echo "== C++ tests"
"$BUILD_DIR/tarvel_tests" --gtest_brief=1

echo "== sanitizer lane and fuzzing"
PYTHON="$PY" JOBS="$CMAKE_BUILD_PARALLEL_LEVEL" bash tools/run_sanitized.sh

echo "== stubs and types"
"$PY" -m mypy.stubtest tarvel_osgrim
"$PY" -m mypy --strict --cache-dir "$BUILD_DIR/mypy_cache" examples/typed_usage.py

echo "== Python tests"
# From outside the source tree, so that the installed package is the one imported.
set +e
(cd tests/python && "$PY" -m pytest -q -p no:cacheprovider .)
status=$?
set -e
if [ "$status" -eq 5 ]; then
  echo "error: pytest collected no tests" >&2
  exit 1
fi
exit "$status"
