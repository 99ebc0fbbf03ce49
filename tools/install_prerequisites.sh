#!/usr/bin/env bash
# Gives the machine the system packages that the test command needs (Debian names): a C++20
# compiler, CMake, Ninja, GoogleTest, the Python headers and venv module of $PYTHON, and clang
# with its libFuzzer runtime for the fuzz targets. Installs what is missing with apt-get when
# run as root; otherwise names the missing packages and the command, and fails before any build.
set -euo pipefail

PYTHON="${PYTHON:-python3}"

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v g++ >/dev/null || missing+=(g++)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
# The fuzz targets of the sanitizer lane need clang with its libFuzzer runtime.
command -v clang++ >/dev/null || missing+=(clang)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
py_check() { "$PYTHON" -c "import os, sys, sysconfig; sys.exit(not ($1))" 2>/dev/null; }
if ! command -v "$PYTHON" >/dev/null; then
  missing+=(python3 python3-dev python3-venv)
else
  py_check 'os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h"))' ||
    missing+=(python3-dev)
  # Debian keeps the venv module's pip bootstrap in python3-venv.
  py_check '__import__("ensurepip")' || missing+=(python3-venv)
fi

[ "${#missing[@]}" -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "== installing system packages: ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  exit 0
fi

echo "error: missing system packages: ${missing[*]}; install them with: sudo apt-get install ${missing[*]}" >&2
exit 1
