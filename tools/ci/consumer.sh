#!/bin/bash
# Builds and runs a host of its own (tests/consumer) against an installation: with CMake
# (find_package(SistemaEvaluacion)) and with pkg-config (sistema-evaluacion), the runtime linked
# through the installed libraries' versioned names, the module loaded, neither build giving a run
# path of its own.
#   tools/ci/consumer.sh <build dir>      installs the build into a scratch prefix first
#   tools/ci/consumer.sh --installed      against what the -dev package installed under /usr
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if [ "${1:?uso: consumer.sh <directorio de compilacion> | --installed}" = "--installed" ]; then
  prefix=/usr
  pkg_config_path=""
else
  build=$(realpath "$1")
  prefix=$scratch/prefix
  cmake --install "$build" --prefix "$prefix" >/dev/null
  pkg_config_path=$(dirname "$(find "$prefix/lib" -name sistema-evaluacion.pc | head -n 1)")
fi

# CMake.
cmake -S "$source_dir/tests/consumer" -B "$scratch/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/build" -j"$(nproc)" >/dev/null
ctest --test-dir "$scratch/build" --output-on-failure --timeout 120
readelf -d "$scratch/build/otro_anfitrion" | grep -q "(NEEDED).*\[libruntime\.so\.1\]" ||
  { echo "consumer: el host propio no enlaza libruntime.so.1" >&2; exit 1; }

# pkg-config, as a Makefile or a plain compiler line uses it.
export PKG_CONFIG_PATH=$pkg_config_path
module=$(pkg-config --variable=module sistema-evaluacion)
settings=$(pkg-config --variable=settingsdir sistema-evaluacion)
# shellcheck disable=SC2046 # the flags are words of their own
g++ -std=c++20 -o "$scratch/otro_anfitrion_pc" "$source_dir/tests/consumer/main.cpp" \
  -DMODULE_PATH="\"$module\"" -DSETTINGS_PATH="\"$settings/suite.ini\"" \
  $(pkg-config --cflags --libs sistema-evaluacion)
timeout 120 "$scratch/otro_anfitrion_pc" || { echo "consumer: el host de pkg-config fallo" >&2; exit 1; }
echo "consumer: correcto (CMake y pkg-config, $prefix)"
