#!/usr/bin/env bash
# Runs every test: installs the package with its test extras, builds and runs the C++ tests,
# then runs the Python tests against the installed package. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

PYTHON="${PYTHON:-python3}"
JOBS="$(nproc 2>/dev/null || echo 2)"

echo "== installing the package with its test extras"
"$PYTHON" -m pip install ".[test]"

echo "== C++ tests"
cmake -S . -B build/cpp -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTARVEL_BUILD_TESTS=ON -DTARVEL_BUILD_PYTHON=OFF
cmake --build build/cpp -j "$JOBS"
build/cpp/tarvel_tests

echo "== Python tests"
# From outside the source tree, so that the installed package is the one imported.
set +e
(cd tests/python && "$PYTHON" -m pytest -q -p no:cacheprovider .)
status=$?
set -e
if [ "$status" -eq 5 ]; then
  echo "error: pytest collected no tests" >&2
  exit 1
fi
exit "$status"
