#!/bin/bash
# The terminal host end to end under tmux, in an 80x24 terminal without a screen, driven like a
# user with send-keys and checked by reading the screen with capture-pane:
#   1. The README's run command with no screen (no option): the login on the terminal (the user
#      offered, the password without echo); the menu comes up; "Expandir Todo" (Alt+E); a search
#      for "accion", twice; "Plan de Accion" launched and closed; Alt+F12 answered with Cancel;
#      F10 ends the run with nothing left running.
#   2. --terminal with --user and TULVA_PASSWORD: no login; the terminal resized and back (the
#      screen follows); SIGTERM ends the run cleanly with 143.
#   3. SIGTERM at the login's user prompt and at its password prompt ends the host with 143 at
#      once, without waiting for Enter, and the terminal echoes again.
#   4. No terminal and no screen: the host says so and exits with 69.
#
#   tools/ci/e2e-terminal.sh <build dir> [folder for the screen captures]
#
# Needs tmux (tools/install-deps). Every wait is a bounded poll of the screen; the tmux server
# ends whatever happens.
set -euo pipefail

build=$(realpath "${1:?uso: e2e-terminal.sh <directorio de compilacion> [carpeta de capturas]}")
host="$build/bin/evaluacion"
[ -x "$host" ] || { echo "e2e: falta $host" >&2; exit 1; }
work=$(mktemp -d)
captures=${2:-$work/capturas}
mkdir -p "$captures"
captures=$(realpath "$captures")

# until_true: tools/ci/lib.sh.
. "$(dirname "$(realpath "$0")")/lib.sh"

socket="e2e-terminal-$$"
tmux_() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }
cleanup() {
  local status=$?
  tmux_ kill-server 2>/dev/null || true
  [ "$status" -eq 0 ] || echo "e2e: capturas y registros en $captures y $work" >&2
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say() { echo "e2e: $*"; }
screen() { tmux_ capture-pane -p -t e2e 2>/dev/null; }
fail() {
  echo "e2e: FALLO: $*" >&2
  screen | sed 's/^/e2e: pantalla: |/' >&2 || true
  exit 1
}

# line N: line N of the screen (0 the top line).
line() { screen | sed -n "$(($1 + 1))p"; }
shows() { screen | grep -qF -- "$1"; }
line_is() { [ "$(line "$1")" = "$2" ]; }
bottom() { screen | tail -1; }
bottom_is() { [ "$(bottom)" = "$1" ]; }
wait_shows() { until_true 100 shows "$1" || fail "no aparece \"$1\""; }
wait_gone() { until_true 100 eval '! shows "$1"' || fail "no se va \"$1\""; }
wait_line() { until_true 100 line_is "$1" "$2" || fail "la linea $1 no es \"$2\" sino \"$(line "$1")\""; }
keys() { tmux_ send-keys -t e2e "$@"; }
text() { tmux_ send-keys -t e2e -l "$1"; }
capture() { screen >"$captures/$1.txt"; say "captura $1"; }

# focus_on MESSAGE: Tab until the bottom line shows the focused control's message.
focus_on() {
  local i
  for ((i = 0; i < 12; i++)); do
    bottom_is "$1" && return 0
    keys Tab
    until_true 5 bottom_is "$1" && return 0
  done
  fail "el foco no llega a \"$1\""
}
# search TEXT: the text typed into the search box and confirmed.
search() {
  focus_on "Buscar"
  keys C-u
  text "$1"
  keys Enter
}

# start COMMAND...: the command in a new 80x24 terminal, without a screen; its exit code goes to
# $work/status.
start() {
  rm -f "$work/status"
  local command
  command=$(printf '%q ' "$@")
  tmux_ new-session -d -s e2e -x 80 -y 24 \
    "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $command; echo \$? >$work/status"
}
ended() { [ -s "$work/status" ]; }
wait_end() {
  until_true 300 ended || fail "el host no termina"
  status=$(cat "$work/status")
}

# The pane stays after the host ends, with what the host wrote last.
printf 'set -g default-terminal tmux-256color\nset -g escape-time 10\nset -g remain-on-exit on\n' >"$work/tmux.conf"
MENU_TOP=" 1 Sistema de Evaluacion       F2 Mostrar menu  F4 Cerrar  F6 Ventana  F10 Salir"

# ---------------------------------------------------------------- 1. the run command, no screen
say "1. la orden del README sin pantalla: el terminal por si solo"
start env -u TULVA_PASSWORD "$host"
wait_shows "Acceso al Sistema de Evaluacion"
wait_shows "Usuario [ana]:"
keys Enter
wait_shows "Clave:"
text "demo"
shows "demo" && fail "la clave se ve al escribirla"
keys Enter
wait_line 0 "$MENU_TOP"
wait_line 6 "[               Definidos por Usuario                ]"
wait_line 8 " + Administracion"
line_is 9 " + Evaluacion" || fail "la linea 9 es \"$(line 9)\""
line_is 4 "   [ Contraer Todo  ][  Expandir Todo   ] [ subir1 ]" || fail "los botones: \"$(line 4)\""
until_true 50 bottom_is "El menu se ha iniciado." || fail "la linea de estado es \"$(bottom)\""
shows "demo" && fail "la clave se ve en la pantalla"
capture menu-inicio

say "expandir todo (Alt+E)"
keys M-e
wait_line 9 "     Modulo de Administracion"
wait_line 10 " - Evaluacion"
line_is 11 "   - Transacciones" || fail "la linea 11 es \"$(line 11)\""
line_is 14 "       Plan de Accion" || fail "la linea 14 es \"$(line 14)\""
capture menu-expandido

say "buscar \"accion\" y lanzar \"Plan de Accion\""
search accion  # "Transacciones" comes first
until_true 50 eval '[ "$(bottom)" != "Buscar" ]' || fail "la busqueda no lleva el foco a la lista"
search accion  # then "Plan de Accion"
until_true 50 eval '[ "$(bottom)" != "Buscar" ]' || fail "la segunda busqueda no lleva el foco a la lista"
# The highlighted row is drawn in reverse video or in its own colours: seen in the escapes.
highlighted() { tmux_ capture-pane -p -e -t e2e | grep -E $'\e\\[[0-9;]*(7|48;5;[0-9]+)m *Plan de Accion' >/dev/null; }
until_true 50 highlighted || fail "\"Plan de Accion\" no esta resaltado"
capture menu-plan-de-accion
keys Enter
wait_line 0 " 1 DUNF:BRWHEPA                F2 Mostrar menu  F4 Cerrar  F6 Ventana  F10 Salir"
wait_shows "Lista de planes de accion"
until_true 50 bottom_is "El menu esta oculto: F2 lo vuelve a mostrar." || fail "la linea de estado es \"$(bottom)\""
capture plan-de-accion

say "cerrar \"Plan de Accion\" con su boton"
keys Enter  # "Cerrar" has the focus
wait_line 0 "$MENU_TOP"
until_true 50 bottom_is "El menu se ha vuelto a mostrar." || fail "la linea de estado es \"$(bottom)\""

say "Alt+F12 y Cancelar"
keys M-F12
wait_shows "+- TULVA VERSION "
wait_shows "| Define Seguridad en tulva |"
wait_shows "[ Si ]  [ Cancelar ]"
until_true 50 bottom_is "Intro responde, Esc cancela, la letra subrayada elige" || fail "la ayuda del mensaje no aparece"
capture alt-f12
keys c
wait_gone "TULVA VERSION"
line_is 0 "$MENU_TOP" || fail "el menu desaparecio tras Cancelar"

say "salir (F10)"
host_pid=$(pgrep -P "$(tmux_ display-message -p -t e2e '#{pane_pid}')" -f evaluacion || true)
[ -n "$host_pid" ] || fail "no se encuentra el proceso del host"
keys F10
wait_end
[ "$status" -lt 64 ] || fail "el host termino con $status"
shows "demo" && fail "la clave aparece en el terminal al terminar"
until_true 50 test ! -e "/proc/$host_pid" || fail "el proceso del host $host_pid sigue ahi"
say "el host termino con $status"

# ---------------------------------------------------------------- 2. --terminal, no login
say "2. --terminal con --user y TULVA_PASSWORD"
tmux_ kill-server 2>/dev/null || true
start env TULVA_PASSWORD=demo "$host" --terminal --user luis
wait_line 0 "$MENU_TOP"
shows "Acceso al Sistema de Evaluacion" && fail "pide el acceso con la clave dada"
until_true 50 bottom_is "El menu se ha iniciado." || fail "la linea de estado es \"$(bottom)\""
say "el terminal crece a 100x40 y vuelve a 80x24"
tmux_ resize-window -t e2e -x 100 -y 40
wait_line 39 "El menu se ha iniciado."
line_is 0 " 1 Sistema de Evaluacion                           F2 Mostrar menu  F4 Cerrar  F6 Ventana  F10 Salir" ||
  fail "la linea de arriba a 100 columnas es \"$(line 0)\""
tmux_ resize-window -t e2e -x 80 -y 24
wait_line 23 "El menu se ha iniciado."
wait_line 0 "$MENU_TOP"
say "SIGTERM: una peticion de cierre, como F10"
host_pid=$(pgrep -P "$(tmux_ display-message -p -t e2e '#{pane_pid}')" -f evaluacion || true)
[ -n "$host_pid" ] || fail "no se encuentra el proceso del host"
kill -TERM "$host_pid"
wait_end
[ "$status" -eq 143 ] || fail "tras SIGTERM el host termino con $status"
say "el host termino con $status"

# ---------------------------------------------------------------- 3. SIGTERM during the login
say "3. SIGTERM en el acceso, sin esperar a Intro"
# host_at PROMPT: the host's process once the prompt shows; the terminal's settings after the host
# ends go to $work/stty.
host_at() {
  tmux_ kill-server 2>/dev/null || true
  rm -f "$work/stty"
  start env -u TULVA_PASSWORD sh -c '"$0"; s=$?; stty -a >"$1"; exit $s' "$host" "$work/stty"
  wait_shows "$1"
  local wrapper
  wrapper=$(pgrep -P "$(tmux_ display-message -p -t e2e '#{pane_pid}')" -x sh || true)
  host_pid=$(pgrep -P "${wrapper:-0}" -f evaluacion || true)
  [ -n "$host_pid" ] || fail "no se encuentra el proceso del host"
}
host_at "Usuario [ana]:"
text "an"  # half a name typed, no Enter
kill -TERM "$host_pid"
wait_end
[ "$status" -eq 143 ] || fail "SIGTERM en el usuario: el host termino con $status"
host_at "Usuario [ana]:"
keys Enter
wait_shows "Clave:"
text "xq7"
kill -TERM "$host_pid"
wait_end
[ "$status" -eq 143 ] || fail "SIGTERM en la clave: el host termino con $status"
shows "xq7" && fail "la clave a medio escribir se ve"
grep -qE '(^| )echo( |$)' "$work/stty" || fail "el terminal queda sin eco tras SIGTERM en la clave"
say "SIGTERM en el acceso: 143 en los dos casos, y el eco vuelve"

# ---------------------------------------------------------------- 4. no terminal, no screen
say "4. sin terminal y sin pantalla"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u TULVA_PASSWORD "$host" </dev/null >"$work/none.out" 2>"$work/none.err" || status=$?
[ "$status" -eq 69 ] || fail "sin terminal termino con $status"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TULVA_PASSWORD=demo "$host" --terminal --user ana </dev/null \
  >"$work/none.out" 2>"$work/none.err" || status=$?
[ "$status" -eq 69 ] || fail "--terminal sin terminal termino con $status"
grep -q "necesita un terminal" "$work/none.err" || fail "--terminal sin terminal no lo dice: $(cat "$work/none.err")"
say "sin terminal: 69, como debe"

say "todo bien"
