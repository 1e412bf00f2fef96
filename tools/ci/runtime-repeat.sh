#!/usr/bin/env bash
# Runs the runtime's tests three times over, in a new order each time: a test that leans on what
# another left behind, or on running first, fails here.
set -euo pipefail
build="${1:?uso: tools/ci/runtime-repeat.sh <directorio de compilacion>}"
tests="$build/bin/runtime_tests"
if [[ ! -x "$tests" ]]; then
  echo "no se encuentra $tests: compile antes el directorio $build" >&2
  exit 2
fi
exec "$tests" --gtest_repeat=3 --gtest_shuffle --gtest_brief=1
