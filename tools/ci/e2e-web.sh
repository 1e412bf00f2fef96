#!/bin/bash
# The web mode end to end in a real browser: Debian's chromium, headless, driven with selenium
# under Debian's own python (tools/ci/e2e-web.py says what it checks). Installs nothing itself:
# tools/install-deps brings chromium, chromium-driver and python3-selenium.
#
#   tools/ci/e2e-web.sh <build dir> [folder for the screenshots]
set -euo pipefail
build=$(realpath "${1:?uso: e2e-web.sh <directorio de compilacion> [carpeta de capturas]}")
host="$build/bin/evaluacion"
[ -x "$host" ] || { echo "e2e-web: falta $host" >&2; exit 1; }
for need in /usr/bin/chromium /usr/bin/chromedriver /usr/bin/python3; do
  [ -x "$need" ] || { echo "e2e-web: falta $need (tools/install-deps lo instala)" >&2; exit 1; }
done
work=$(mktemp -d)
captures=${2:-$work/capturas}
mkdir -p "$captures"
# The browser keeps its profile and caches under a home of its own.
export HOME="$work/home"
mkdir -p "$HOME"
status=0
timeout --kill-after=10 300 /usr/bin/python3 "$(dirname "$(realpath "$0")")/e2e-web.py" "$host" "$(realpath "$captures")" "$work" ||
  status=$?
if [ "$status" -eq 0 ]; then
  # The browser's profile is large: nothing is kept of a run that passed but the screenshots asked for.
  case "$captures" in "$work"/*) ;; *) rm -rf "$work" ;; esac
else
  echo "e2e-web: registros en $work, capturas en $captures" >&2
fi
exit "$status"
