#!/bin/bash
# What a screen reader hears of the menu: the desktop host on a virtual screen with a window
# manager, a D-Bus session and the AT-SPI bus; tools/ci/a11y-check.py reads the accessible tree
# of the running menu and checks it against its tables (roles, names and states of the controls,
# the tree's rows with their levels and places, and the events of Right, Left, Tab into the tree
# and a find, in order), then the alerts of the login dialog; the bridge warns of no invalid object.
#
#   tools/ci/a11y-desktop.sh <build dir>
#
# Needs xvfb, openbox, xdotool, x11-utils, dbus, at-spi2-core and python3-pyatspi
# (tools/install-deps). Every wait is a bounded poll of a condition; whatever it started ends
# whatever happens.
set -euo pipefail

build=$(realpath "${1:?uso: a11y-desktop.sh <directorio de compilacion>}")
host="$build/bin/evaluacion"
[ -x "$host" ] || { echo "a11y: falta $host" >&2; exit 1; }

# Its own session bus: the script runs again inside dbus-run-session.
if [ -z "${A11Y_SESSION:-}" ]; then
  exec env A11Y_SESSION=1 dbus-run-session -- "$0" "$@"
fi

here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
. "$here/lib.sh"
xvfb_pid=""
wm_pid=""
bus_pid=""
host_pid=""
cleanup() {
  local status=$?
  end_processes $host_pid $bus_pid $wm_pid $xvfb_pid
  if [ "$status" -ne 0 ]; then
    echo "a11y: registros en $work" >&2
    [ -f "$work/host.err" ] && sed 's/^/a11y: host: /' "$work/host.err" >&2
  else
    rm -rf "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say() { echo "a11y: $*"; }
fail() {
  echo "a11y: FALLO: $*" >&2
  exit 1
}
# --- the screen and the window manager (start_screen, until_true: tools/ci/lib.sh)
start_screen 1280x1024

# --- the accessibility bus, before the host
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
bus_pid=$!
bus_ready() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null |
    grep -q 'unix:'
}
until_true 100 bus_ready || fail "el bus de accesibilidad no arranco"
say "el bus de accesibilidad responde"

# --- the host, and what a screen reader finds in its menu
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
env TULVA_PASSWORD=demo "$host" --user ana >"$work/host.out" 2>"$work/host.err" &
host_pid=$!
menu_window() { xdotool search --onlyvisible --name '^Sistema de Evaluacion$' 2>/dev/null | head -1; }
menu_shown() { [ -n "$(menu_window)" ]; }
until_true 200 menu_shown || fail "no aparece el menu"
/usr/bin/python3 "$here/a11y-check.py" menu "$(menu_window)"
# What the bridge warns of an object it cannot find: never.
invalid_warnings() { grep -c "Accessible invalid" "$work/host.err" || true; }
[ "$(invalid_warnings)" -eq 0 ] || fail "el puente avisa $(invalid_warnings) veces \"Accessible invalid\""
end_processes $host_pid
host_pid=""

# --- the login dialog: a failed login and an empty field are alerts
env -u TULVA_PASSWORD "$host" >"$work/host.out" 2>"$work/host.err" &
host_pid=$!
login_window() { xdotool search --onlyvisible --name '^Acceso al Sistema de Evaluacion$' 2>/dev/null | head -1; }
login_shown() { [ -n "$(login_window)" ]; }
until_true 200 login_shown || fail "no aparece el dialogo de acceso"
/usr/bin/python3 "$here/a11y-check.py" login "$(login_window)"
[ "$(invalid_warnings)" -eq 0 ] || fail "el puente avisa $(invalid_warnings) veces \"Accessible invalid\""
