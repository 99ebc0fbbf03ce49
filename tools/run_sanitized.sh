#!/usr/bin/env bash
# Sanitizer lane, run from the repository root. Builds the GoogleTest suite and the extension
# with AddressSanitizer and UndefinedBehaviorSanitizer (g++) and runs both test suites against
# them; then, when clang++ is present, builds the libFuzzer targets of tests/fuzz and runs each
# for a bounded time. Exits non-zero on any test failure or sanitizer or fuzzer finding.
#
#   FUZZ_SECONDS=600 bash tools/run_sanitized.sh   # fuzz each target longer (default 60 s)
#   SANITIZE_PYTHON=0 bash tools/run_sanitized.sh  # skip the extension and the Python tests
#
# A finding leaves its input in build/fuzz/artifacts/; replay it with
#   build/fuzz/<target> build/fuzz/artifacts/<file>
set -euo pipefail
cd "$(dirname "$0")/.."

PYTHON="${PYTHON:-python3}"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
SANITIZE_PYTHON="${SANITIZE_PYTHON:-1}"
# -O1 keeps sanitized builds quick to compile and still fast enough to run.
OPT_FLAGS="-O1 -g1"

echo "== sanitizers: configure (g++, ASan + UBSan)"
cmake_python=(-DTARVEL_BUILD_PYTHON=OFF)
if [ "$SANITIZE_PYTHON" = 1 ]; then
  # The extension build needs nanobind in the interpreter that runs the tests.
  "$PYTHON" -m nanobind --cmake_dir >/dev/null 2>&1 || "$PYTHON" -m pip install "nanobind==3.1.0"
  cmake_python=(-DTARVEL_BUILD_PYTHON=ON -DPython_EXECUTABLE="$(command -v "$PYTHON")"
                -Dnanobind_DIR="$("$PYTHON" -m nanobind --cmake_dir)")
fi
cmake -S . -B build/sanitize -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Sanitize \
  -DCMAKE_CXX_FLAGS_SANITIZE="$OPT_FLAGS" -DTARVEL_SANITIZE=ON -DTARVEL_BUILD_TESTS=ON \
  "${cmake_python[@]}"
cmake --build build/sanitize -j "$JOBS"

echo "== sanitizers: C++ tests"
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" build/sanitize/tarvel_tests \
  --gtest_brief=1

if [ "$SANITIZE_PYTHON" = 1 ]; then
  echo "== sanitizers: Python tests"
  # The interpreter is not instrumented: the ASan runtime must be loaded first, and libstdc++
  # with it so that ASan can intercept C++ throws. Leak checks would report the interpreter's
  # own allocations. ASan aborts instead of failing a huge allocation, so the test that expects
  # MemoryError from a 2^62-byte array cannot run here. --capture=sys leaves the sanitizer's
  # report on the real stderr: it ends the process before pytest could show captured output.
  (cd tests/python &&
    LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)" \
    ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1" \
    PYTHONPATH="$PWD/../../build/sanitize/pkg" \
    "$PYTHON" -m pytest -q --capture=sys -p no:cacheprovider -k "not larger_than_memory" .)
fi

if ! command -v clang++ >/dev/null; then
  echo "== fuzzing skipped: clang++ not found (Debian: apt-get install clang libclang-rt-14-dev)"
  exit 0
fi

echo "== fuzzing: build (clang++, libFuzzer + ASan + UBSan)"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Sanitize \
  -DCMAKE_CXX_FLAGS_SANITIZE="$OPT_FLAGS" -DTARVEL_SANITIZE=ON -DTARVEL_BUILD_FUZZERS=ON \
  -DTARVEL_BUILD_PYTHON=OFF
cmake --build build/fuzz -j "$JOBS"

mkdir -p build/fuzz/artifacts
status=0
for source in tests/fuzz/fuzz_*.cpp; do
  target="$(basename "$source" .cpp)"
  name="${target#fuzz_}"
  # New inputs go to a scratch corpus; the committed seeds are only read.
  scratch="build/fuzz/corpus/$name"
  mkdir -p "$scratch"
  args=(-max_total_time="$FUZZ_SECONDS" -timeout=30 -print_final_stats=1 -print_funcs=0
        -artifact_prefix=build/fuzz/artifacts/"$target"-)
  [ -f "tests/fuzz/$name.dict" ] && args+=(-dict="tests/fuzz/$name.dict")
  echo "== fuzzing: $target for ${FUZZ_SECONDS}s"
  log="build/fuzz/$target.log"
  if "build/fuzz/$target" "${args[@]}" "$scratch" "tests/fuzz/corpus/$name" >"$log" 2>&1; then
    grep -E "^(Done|stat::(number_of_executed_units|new_units_added|peak_rss_mb))" "$log" || true
  else
    echo "FAILED: $target found a fault; its log ends:" >&2
    tail -n 60 "$log" >&2
    status=1
  fi
done
exit "$status"
