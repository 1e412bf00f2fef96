#!/bin/bash
# Builds the Debian package from a build, installs it on this machine, runs the installed host
# headless on the installed demonstration settings, and removes the package again.
#   tools/ci/package.sh <build dir>
# Needs root or sudo for dpkg.
set -euo pipefail

build=$(realpath "${1:?uso: package.sh <directorio de compilacion>}")
as_root=""
[ "$(id -u)" -eq 0 ] || as_root="sudo"
scratch=$(mktemp -d)
installed=0
cleanup() {
  [ "$installed" -eq 1 ] && $as_root dpkg -r sistema-evaluacion >/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "package: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' sistema-evaluacion 2>/dev/null | grep -q "install ok installed"; then
  fail "sistema-evaluacion ya esta instalado; no se toca"
fi

(cd "$build" && cpack -G DEB -B "$scratch/deb" >/dev/null)
deb=$(ls "$scratch"/deb/sistema-evaluacion_*.deb)
echo "package: $(basename "$deb")"

$as_root dpkg -i "$deb" >/dev/null
installed=1

for path in /usr/bin/evaluacion /usr/lib/sistema-evaluacion/libTULVA.so /usr/lib/sistema-evaluacion/libruntime.so \
            /usr/lib/sistema-evaluacion/KoPRE.exe /usr/share/sistema-evaluacion/settings/suite.ini \
            /usr/lib/cmake/SistemaEvaluacion/SistemaEvaluacionConfig.cmake; do
  [ -e "$path" ] || fail "falta $path"
done
if ldd /usr/bin/evaluacion /usr/lib/sistema-evaluacion/*.so | grep -q "not found"; then
  ldd /usr/bin/evaluacion /usr/lib/sistema-evaluacion/*.so | grep "not found" >&2
  fail "el host instalado no encuentra sus bibliotecas"
fi
# Nothing of the build tree may serve the installed host.
if readelf -d /usr/bin/evaluacion | grep -E "RPATH|RUNPATH" | grep -q "$build"; then
  fail "el host instalado busca sus bibliotecas en la compilacion"
fi

# From a folder of its own, far from the build: the host finds its modules and settings from
# where it is installed.
cd "$scratch"
script=/usr/share/sistema-evaluacion/settings/demo.script
[ -r "$script" ] || fail "falta $script"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY TULVA_PASSWORD=demo \
  evaluacion --headless --user ana --script "$script" >"$scratch/out.json" 2>"$scratch/err.txt" || status=$?
# The host ends with the menu's response (a closed menu answers 2); 64 and up are its own failures.
if [ "$status" -ge 64 ]; then
  cat "$scratch/err.txt" >&2
  fail "el host instalado termino con $status"
fi
grep -q "\"codigo\":$status}" "$scratch/out.json" || fail "el codigo de salida $status no es la respuesta del menu"
grep -q '"Sistema de Evaluacion"' "$scratch/out.json" || fail "el menu no se mostro"
if grep -q '"demo"' "$scratch/out.json"; then fail "la clave aparece en la salida"; fi
echo "package: $(wc -l <"$scratch/out.json") lineas de salida; correcto"
