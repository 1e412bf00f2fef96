#!/bin/bash
# Installs a build into a scratch prefix and builds and runs a host of its own against it
# (tests/consumer): find_package(SistemaEvaluacion), the runtime linked, the module loaded.
#   tools/ci/consumer.sh <build dir>
set -euo pipefail

build=$(realpath "${1:?uso: consumer.sh <directorio de compilacion>}")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
cmake -S "$source_dir/tests/consumer" -B "$scratch/build" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/build" -j"$(nproc)" >/dev/null
ctest --test-dir "$scratch/build" --output-on-failure --timeout 120
echo "consumer: correcto"
