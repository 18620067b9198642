#!/usr/bin/env bash
# The engine's, the scanner command's and the live report's test programs
# under the thread sanitizer: a clang build with -DBACKTRAIL_TSAN=ON in
# build-tsan (BACKTRAIL_TSAN_BUILD_DIR names another). Fails at the first data
# race or lock-order fault. The window's suites stay out: Qt's own libraries
# are not built with the sanitizer, and the window's threads are the engine's.
# Tests that start another program through QProcess stay out too: the
# sanitizer cannot follow Qt's way of starting one (its clone).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${BACKTRAIL_TSAN_BUILD_DIR:-build-tsan}"

bash scripts/install-deps.sh

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBACKTRAIL_TSAN=ON \
  -DBACKTRAIL_WERROR=ON >/dev/null
cmake --build "$build" --target engine_tests cli_tests serve_tests backtrail-scan ${BACKTRAIL_JOBS:+-j "$BACKTRAIL_JOBS"}

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
export QT_QPA_PLATFORM=offscreen
"$build/tests/engine/engine_tests" --gtest_brief=1
"$build/tests/cli/cli_tests" --gtest_brief=1 --gtest_filter='-RealExecutable.*'
"$build/tests/serve/serve_tests" --gtest_brief=1
echo "thread sanitizer: no data race in the engine's, the command's and the live report's tests"
