#!/bin/bash
# The desktop host end to end, on a virtual screen with a window manager, driven like a user with
# xdotool and checked by screenshots:
#   1. ana (--user and TULVA_PASSWORD): the menu comes up; expand all; KoPRE.exe from the
#      administration branch, without the password in its process arguments; search "accion"
#      and launch "Plan de Accion"; Alt+F12 answered with Cancel; hide with the arrow button and
#      show again from the frame; close the frame: the host ends with nothing left running.
#   2. The login dialog, typed in: the menu comes up; "acción" found inside the closed tree
#      shows highlighted in its opened branch; "Salir" in the frame ends the run.
#   3. Three wrong passwords: the program says so and ends refused.
#
#   tools/ci/e2e-desktop.sh <build dir> [folder for the screenshots]
#
# Needs xvfb, openbox, xdotool, imagemagick, x11-utils (tools/install-deps). Every wait is a
# bounded poll of a condition; the screen and the window manager end whatever happens.
set -euo pipefail

build=$(realpath "${1:?uso: e2e-desktop.sh <directorio de compilacion> [carpeta de capturas]}")
host="$build/bin/evaluacion"
[ -x "$host" ] || { echo "e2e: falta $host" >&2; exit 1; }
work=$(mktemp -d)
shots=${2:-$work/capturas}
mkdir -p "$shots"
shots=$(realpath "$shots")

xvfb_pid=""
wm_pid=""
host_pid=""
cleanup() {
  local status=$?
  for pid in $host_pid $wm_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $host_pid $wm_pid $xvfb_pid; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work/xdg"
  [ "$status" -eq 0 ] || echo "e2e: capturas y registros en $shots y $work" >&2
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say() { echo "e2e: $*"; }
fail() {
  echo "e2e: FALLO: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$shots/fallo.png" 2>/dev/null || true
  [ -f "$work/host.err" ] && sed 's/^/e2e: host: /' "$work/host.err" >&2
  exit 1
}

# until TENTHS COMMAND...: runs COMMAND every tenth of a second until it succeeds, at most
# TENTHS times.
until_true() {
  local tenths=$1
  shift
  local i
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# --- the screen and the window manager
export XDG_RUNTIME_DIR="$work/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Xvfb takes the first free display number and writes it out.
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
display_known() { grep -q '^[0-9]' "$work/display"; }
until_true 100 display_known || fail "Xvfb no arranco"
export DISPLAY=":$(head -1 "$work/display")"
until_true 100 xdpyinfo >/dev/null 2>&1 || fail "la pantalla $DISPLAY no responde"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
until_true 100 wm_running || fail "openbox no arranco"
say "pantalla $DISPLAY con openbox"

# --- windows
MENU='^Sistema de Evaluacion$'
FRAME='^Procedimientos en curso - Sistema de Evaluacion$'
LOGIN='^Acceso al Sistema de Evaluacion$'

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
is_visible() { [ -n "$(visible "$1")" ]; }
is_gone() { [ -z "$(visible "$1")" ]; }
# wait_window PATTERN: the id of the visible window whose name matches, once there is one.
wait_window() {
  until_true 200 is_visible "$1" || fail "no aparece la ventana $1"
  visible "$1"
}
wait_gone() { until_true 200 is_gone "$1" || fail "la ventana $1 no se va"; }
activate() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"; }

# shot WINDOW NAME: a screenshot of the window (or "root"), checked for its size and not blank.
shot() {
  local file="$shots/$2.png"
  import -window "$1" "$file"
  local size colours
  size=$(identify -format "%w %h" "$file")
  colours=$(convert "$file" -format %k info:)
  read -r width height <<<"$size"
  [ "$width" -ge 50 ] && [ "$height" -ge 50 ] || fail "captura $2 de ${width}x${height}"
  [ "$colours" -gt 1 ] || fail "captura $2 en blanco ($colours color)"
  say "captura $2: ${width}x${height}, $colours colores"
}

# settle WINDOW BEFORE: waits until the window looks different from the picture BEFORE and then
# stays the same over three pictures in a row.
settle() {
  local window=$1 before=$2 last="$work/last.png" now="$work/now.png" same=0 i
  for ((i = 0; i < 200; i++)); do
    import -window "$window" "$now"
    if [ "$(compare -metric AE "$before" "$now" null: 2>&1 || true)" != "0" ]; then
      if [ -f "$last" ] && [ "$(compare -metric AE "$last" "$now" null: 2>&1 || true)" = "0" ]; then
        same=$((same + 1))
        [ "$same" -ge 2 ] && { rm -f "$last"; return 0; }
      else
        same=0
      fi
      cp "$now" "$last"
    fi
    sleep 0.05
  done
  fail "la ventana no cambia"
}
picture() { import -window "$1" "$work/$2.png"; }

# at WINDOW X Y: clicks at a place given in the menu's dialog units (222 x 362).
at() {
  local window=$1 x=$2 y=$3
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --window "$window" $((x * WIDTH / 222)) $((y * HEIGHT / 362)) click 1
}
# search MENU TEXT: types TEXT into the search box and confirms it.
search() {
  local menu=$1 text=$2
  activate "$menu"
  picture "$menu" before-search
  at "$menu" 14 23   # ?loc:find at (7, 18, 14, 10)
  xdotool key ctrl+a
  xdotool type --delay 15 "$text"
  xdotool key Return
  settle "$menu" "$work/before-search.png"
}

start_host() {
  "$@" >"$work/host.out" 2>"$work/host.err" &
  host_pid=$!
}
# wait_host_end: waits for the host to end; its exit code in $status.
host_ended() { ! kill -0 "$host_pid" 2>/dev/null || [ "$(ps -o stat= -p "$host_pid")" = "Z" ]; }
wait_host_end() {
  until_true 300 host_ended || fail "el host no termina"
  status=0
  wait "$host_pid" || status=$?
  host_pid=""
}
# no process left that the host started, and none of them a zombie.
check_nothing_left() {
  local pid
  for pid in "$@"; do
    if [ -e "/proc/$pid" ]; then
      fail "queda el proceso $pid ($(ps -o stat=,comm= -p "$pid" 2>/dev/null || true))"
    fi
  done
}

# ---------------------------------------------------------------- 1. ana, without the dialog
say "1. ana con --user y TULVA_PASSWORD"
start_host env TULVA_PASSWORD=demo "$host" --user ana
menu=$(wait_window "$MENU")
frame=$(wait_window "$FRAME")
until_true 100 test -n "$(xdotool search --onlyvisible --name "$MENU" 2>/dev/null)" || fail "menu sin mostrar"
activate "$menu"
picture "$menu" start
shot "$menu" menu-inicio

say "expandir todo (Alt+E)"
xdotool key alt+e
settle "$menu" "$work/start.png"
shot "$menu" menu-expandido

say "KoPRE.exe desde la rama de administracion"
search "$menu" "modulo de administracion"
xdotool key Return
kopre_window=$(wait_window '^Modulo de Administracion$')
kopre_pid=$(pgrep -P "$host_pid" -f KoPRE.exe | head -1 || true)
[ -n "$kopre_pid" ] || fail "KoPRE.exe no es hijo del host"
if tr '\0' ' ' <"/proc/$kopre_pid/cmdline" | grep -q 'demo'; then
  fail "la clave se ve en los argumentos de KoPRE.exe"
fi
shot "$kopre_window" kopre
activate "$kopre_window"
xdotool key alt+c
wait_gone '^Modulo de Administracion$'
kopre_collected() { [ ! -e "/proc/$kopre_pid" ]; }
until_true 100 kopre_collected || fail "KoPRE.exe termino pero sigue como $(ps -o stat= -p "$kopre_pid")"

say "buscar \"accion\" y lanzar \"Plan de Accion\""
search "$menu" accion   # "Transacciones" comes first
search "$menu" accion   # then "Plan de Accion"
shot "$menu" menu-plan-de-accion
cp "$shots/menu-plan-de-accion.png" "$shots/menu.png"
xdotool key Return
procedure=$(wait_window '^DUNF:BRWHEPA$')
shot "$procedure" plan-de-accion
shot root escritorio

# A user whose menu hides after a launch gets it back from the frame.
if is_gone "$MENU"; then
  say "el menu se oculto tras el lanzamiento: \"Mostrar menu\""
  activate "$frame"
  xdotool key alt+m
  menu=$(wait_window "$MENU")
fi

say "Alt+F12 y Cancel"
activate "$menu"
xdotool key alt+F12
box=$(wait_window '^TULVA VERSION ')
shot "$box" alt-f12
activate "$box"
xdotool key Escape
wait_gone '^TULVA VERSION '
is_visible "$MENU" || fail "el menu desaparecio tras Cancel"

say "ocultar con la flecha (?Button4) y mostrar desde el marco"
activate "$menu"
at "$menu" 190 37   # ?Button4 at (169, 30, 42, 14)
wait_gone "$MENU"
activate "$frame"
xdotool key alt+m
menu=$(wait_window "$MENU")
shot "$frame" marco

say "cerrar el marco"
children=$(pgrep -P "$host_pid" || true)
activate "$frame"
xdotool key alt+F4
wait_host_end
[ "$status" -lt 64 ] || fail "el host termino con $status"
check_nothing_left $children
is_gone '^DUNF:BRWHEPA$' || fail "queda la ventana del procedimiento"
say "el host termino con $status y no deja nada en marcha"

# ---------------------------------------------------------------- 2. the login dialog
say "2. el dialogo de acceso"
start_host env -u TULVA_PASSWORD "$host"
login=$(wait_window "$LOGIN")
activate "$login"
xdotool key alt+u ctrl+a
xdotool type --delay 15 ana
xdotool key alt+c
xdotool type --delay 15 demo
shot "$login" acceso
xdotool key Return
menu=$(wait_window "$MENU")
frame=$(wait_window "$FRAME")
is_gone "$LOGIN" || fail "el dialogo de acceso sigue abierto"

say "buscar accion, escrito con acento, en el arbol cerrado: su rama se abre y la fila queda resaltada"
search "$menu" "acción"   # "Transacciones", inside the closed evaluation branch
shot "$menu" menu-busqueda-en-rama
activate "$frame"
xdotool key alt+s
wait_host_end
[ "$status" -lt 64 ] || fail "el host termino con $status"
say "entrada por el dialogo; el host termino con $status"

# ---------------------------------------------------------------- 3. three wrong passwords
say "3. tres claves equivocadas"
start_host env -u TULVA_PASSWORD "$host"
login=$(wait_window "$LOGIN")
for attempt in 1 2 3; do
  activate "$login"
  xdotool key alt+u ctrl+a
  xdotool type --delay 15 ana
  xdotool key alt+c ctrl+a
  xdotool type --delay 15 "mala$attempt"
  xdotool key Return
done
refusal=$(wait_window '^Acceso denegado - Sistema de Evaluacion$')
shot "$refusal" acceso-denegado
activate "$refusal"
xdotool key Return
wait_host_end
[ "$status" -eq 77 ] || fail "tres claves equivocadas terminan con $status, no con 77"
grep -q "tres intentos" "$work/host.err" || fail "no se dice por que termina"
if grep -q "mala" "$work/host.out" "$work/host.err"; then fail "una clave aparece en la salida"; fi
say "acceso negado tras tres intentos (codigo $status)"

say "correcto; capturas en $shots"
