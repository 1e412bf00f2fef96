#!/bin/bash
# The terminal host end to end under tmux, in terminals without a screen, driven like a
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
#   5. A table of cases, each in a terminal of its own size and type (80x24, 80x19, 40x12,
#      40x16; xterm-256color, vt100, dumb): the keys a person types and the screens they must give.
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
# The status line, just above the key bar, without the position of a focused list at its end.
bottom() { screen | tail -2 | head -1 | sed -E 's/ +[0-9]+\/[0-9]+$//'; }
keybar() { screen | tail -1; }
bottom_is() { [ "$(bottom)" = "$1" ]; }
wait_shows() { until_true 100 shows "$1" || fail "no aparece \"$1\""; }
hides() { ! shows "$1"; }
wait_gone() { until_true 100 hides "$1" || fail "no se va \"$1\""; }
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
MENU_TOP="*1 Sistema de Evaluacion                                         Ventana 1 de 1"
KEYBAR_80="F1 Ayuda  F2 Menu  F3 Buscar  F4 Cerrar  F6 Ventana  F10 Salir"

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
# The first control that takes the focus has it: "<" ">" for its brackets.
wait_line 6 ">               Definidos por Usuario                <"
wait_line 8 " + Administracion"
line_is 9 " + Evaluacion" || fail "la linea 9 es \"$(line 9)\""
line_is 4 "   [ Contraer Todo  ][  Expandir Todo   ] [ Ocultar el menu ]" || fail "los botones: \"$(line 4)\""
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
wait_line 0 "*1 Plan de Accion (DUNF:BRWHEPA)                                 Ventana 1 de 1"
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
wait_line 38 "El menu se ha iniciado."
line_is 0 "*1 Sistema de Evaluacion                                                             Ventana 1 de 1" ||
  fail "la linea de arriba a 100 columnas es \"$(line 0)\""
tmux_ resize-window -t e2e -x 80 -y 24
wait_line 22 "El menu se ha iniciado."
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

# ---------------------------------------------------------------- 5. the table: keys and screens
# Each case starts the host afresh in a terminal of its own size and type (--user ana with
# TULVA_PASSWORD, or the login when its login column says "login") and runs its steps in order;
# every step that looks waits for its screen, within a bound:
#   k KEY...       keys, as tmux names them            t TEXT       typed text
#   w TEXT         the screen shows TEXT                g TEXT       TEXT is gone
#   l N TEXT       line N is TEXT (0 the top)           p N TEXT     line N starts with TEXT
#   m N REGEX      line N matches REGEX (N "any": some line)
#   s TEXT         the status line is TEXT              b TEXT       the key bar is TEXT
#   c X Y          the terminal's cursor is at column X of line Y
#   e REGEX        the screen with its escapes matches  E REGEX      ... does not match, now
#   R N            line N holds the highlighted row (reverse video, or the row's own background)
#   r WxH          the terminal resized                 y TEXT       TEXT written on the terminal
#   alive          the host still runs                  x CODE       the host ends with CODE ("ok": < 64)
#   cap NAME       a capture of the screen
status_is() { [ "$(bottom)" = "$1" ]; }
# fresh_server: the last case's tmux server gone before the next starts.
server_gone() { ! tmux_ ls >/dev/null 2>&1; }
fresh_server() {
  tmux_ kill-server 2>/dev/null || true
  until_true 50 server_gone || fail "el servidor de tmux no termina"
}
keybar_is() { [ "$(keybar)" = "$1" ]; }
line_starts() { [[ "$(line "$1")" == "$2"* ]]; }
line_matches() {
  if [ "$1" = any ]; then screen | grep -qE -- "$2"; else [[ "$(line "$1")" =~ $2 ]]; fi
}
cursor_is() { [ "$(tmux_ display-message -p -t e2e '#{cursor_x} #{cursor_y}')" = "$1 $2" ]; }
escapes() { tmux_ capture-pane -p -e -t e2e; }
escapes_match() { escapes | grep -qE -- "$1"; }
highlighted_line() {
  escapes | sed -n "$(($1 + 1))p" | grep -qE $'\e\\[([0-9]+;)*7(;[0-9]+)*m|\e\\[48;5;[0-9]+m'
}

step() {
  local verb=${1%% *} rest=${1#* } n
  if [ "$rest" = "$1" ]; then rest=""; fi
  case "$verb" in
    k) local key; for key in $rest; do keys "$key"; done ;;
    t) text "$rest" ;;
    w) wait_shows "$rest" ;;
    g) wait_gone "$rest" ;;
    l) n=${rest%% *}; rest=${rest#"$n"}; rest=${rest# }; wait_line "$n" "$rest" ;;
    p) n=${rest%% *}; rest=${rest#"$n" }
       until_true 100 line_starts "$n" "$rest" || fail "la linea $n no empieza por \"$rest\" sino \"$(line "$n")\"" ;;
    m) n=${rest%% *}; rest=${rest#"$n" }
       until_true 100 line_matches "$n" "$rest" || fail "la linea $n no casa con /$rest/" ;;
    s) until_true 100 status_is "$rest" || fail "la linea de estado no es \"$rest\" sino \"$(bottom)\"" ;;
    b) until_true 100 keybar_is "$rest" || fail "la barra de teclas no es \"$rest\" sino \"$(keybar)\"" ;;
    c) until_true 100 cursor_is ${rest% *} ${rest#* } ||
         fail "el cursor no esta en $rest sino en $(tmux_ display-message -p -t e2e '#{cursor_x} #{cursor_y}')" ;;
    e) until_true 100 escapes_match "$rest" || fail "la pantalla no casa con /$rest/ en sus escapes" ;;
    R) until_true 100 highlighted_line "$rest" || fail "la linea $rest no tiene una fila resaltada" ;;
    E) if escapes_match "$rest"; then fail "la pantalla casa con /$rest/ en sus escapes"; fi ;;
    r) tmux_ resize-window -t e2e -x "${rest%x*}" -y "${rest#*x}" ;;
    y) printf '%s' "$rest" >"$(tmux_ display-message -p -t e2e '#{pane_tty}')" ;;
    alive) if ended; then fail "el host termino con $(cat "$work/status")"; fi ;;
    x) wait_end
       if [ "$rest" = ok ]; then [ "$status" -lt 64 ] || fail "el host termino con $status"
       else [ "$status" -eq "$rest" ] || fail "el host termino con $status, no con $rest"; fi ;;
    cap) capture "$rest" ;;
    *) fail "paso desconocido: $1" ;;
  esac
}

# case_ NAME WxH TERM user|login [ENV=VALUE...] -- STEP...
# The pane stays open after the host, as the terminal it ran in, until the next case.
case_() {
  local name=$1 size=$2 term=$3 login=$4
  shift 4
  local -a environment=()
  while [ "$1" != -- ]; do environment+=("$1"); shift; done
  shift
  say "caso $name ($size, $term)"
  fresh_server
  rm -f "$work/status"
  local command
  if [ "$login" = login ]; then
    command=$(printf '%q ' env -u TULVA_PASSWORD TERM="$term" "${environment[@]}" "$host")
  else
    command=$(printf '%q ' env TULVA_PASSWORD=demo TERM="$term" "${environment[@]}" "$host" --terminal --user ana)
  fi
  tmux_ new-session -d -s e2e -x "${size%x*}" -y "${size#*x}" \
    "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $command; echo \$? >$work/status; exec cat >/dev/null"
  local one
  for one in "$@"; do step "$one"; done
}

X=xterm-256color
V=vt100
MENU="*1 Sistema de Evaluacion"
QUESTION="Hay procedimientos abiertos. Cerrarlos todos y salir?"
# The menu's tree after Alt+E, from line 8, with the focus on it.
expanded=("l 8  + Administracion" "k M-e" "w - Administracion" "k Tab" "p 8 >- Administracion" "k Down" "R 8")
# "Plan de Accion" found and launched: the menu hides itself behind its procedure.
launched=("k F3" "s Buscar" "k C-u" "t plan de" "k Enter" "m any ^>.*Plan de Accion" "k Enter"
  "m 0 ^\*1 Plan de Accion \(DUNF:BRWHEPA\) +Ventana 1 de 1$")

# Three procedures, each found from the search box ("/") and launched: the menu hides itself
# behind each, and F2 brings it back.
case_ cuatro-ventanas 80x24 $V user -- "l 8  + Administracion" \
  "k /" "s Buscar" "k C-u" "t plan de" "k Enter" "m any ^>.*Plan de Accion" "k Enter" "m 0 ^\*1 Plan de Accion \(DUNF:BRWHEPA\) " \
  "k F2" "m 0 ^\*1 Sistema de Evaluacion  2 Plan de Accion \(DUNF:BRWHEPA\) +Ventana 1 de 2$" \
  "k /" "s Buscar" "k C-u" "t planes de" "k Enter" "m any ^>.*Planes de Accion" "k Enter" \
  "m 0 ^ 1 Plan de Accion \(DUNF:BRWHEPA\) \*2 Planes de Accion \(DUNF:SLCHEPA\) +2/2$" \
  "k F2" "m 0 ^\*1 Sistema de Evaluacion  2 Plan de Accion \(DUNF:  3 Planes de Accion \(DUN  1/3$" \
  "k /" "s Buscar" "k C-u" "t abiertas" "k Enter" "m any ^>.*Abiertas" "k Enter" \
  "m 0 ^ 1 Plan de Accion \(DUNF  2 Planes de Accion \(DU \*3 Abiertas \(DUNF:SLCHEVA\)  3/3$" \
  "k F2" "l 0 *1 Sistema de Evaluacion  2 Plan de Acci  3 Planes de Ac  4 Abiertas (DU    1/4" \
  "r 40x16" "l 0 *1 Sistema de Evaluacion  2  3  4   1/4" \
  "k M-6" "l 0  1 *2 Plan de Accion (DUNF:B  3  4  2/4" "b 1Ayud 2Menu 3Busc 4Cerr 6Vent 10Sali" \
  "k M-0" "w | Hay procedimientos abiertos.         |" "w | Cerrarlos todos y salir?" \
  "s Intro responde, Esc cancela" "k s" "x ok"

case_ la-altura-tras-buscar 80x24 $V user -- "${expanded[@]}" "l 17 " \
  "k /" "s Buscar" "k C-u" "t accion" "k Enter" "p 8 >  - Transacciones" "m 16 v$" "l 17 " "k M-0" "x ok"

case_ esc-en-la-busqueda 80x24 $X user -- "l 8  + Administracion" \
  "k F3" "s Buscar" "c 1 3" "t zq" "p 3  zq__ " \
  "k Escape" "p 3  Busc " "s Buscar" "alive" \
  "k Escape" "s Esc no cierra el menu: F10 sale del programa." "l 0 $MENU                                         Ventana 1 de 1" \
  "alive" "k 1" "l 1 Teclas del Sistema de Evaluacion" "k Escape" "g Teclas del" "k F10" "x ok"

case_ esc-cierra-la-ayuda-y-la-definicion 80x24 $V user -- "l 8  + Administracion" \
  "k M-F11" "m 0 ^ 1 Sistema de Evaluacion \*2 Ayuda - " \
  "l 2   Menu del area de evaluacion: busque, expanda y elija una" "l 3   opcion." \
  "k Escape" "l 0 $MENU                                         Ventana 1 de 1" "alive" \
  "k M-F12" "w [ Si ]  [ Cancelar ]" "k s" "m 0 ^ 1 Sistema de Evaluacion \*2 Seguridad - Tulva:TreeApp +Ventana 2 de 2$" \
  "p 3  >Definidos por Usuario [?Button1]: sin restriccion" \
  "k Escape" "l 0 $MENU                                         Ventana 1 de 1" "alive" "k M-0" "x ok"

case_ la-pregunta-al-salir 80x24 $X user -- "l 8  + Administracion" "${launched[@]}" \
  "k F10" "w $QUESTION" "w [ Si ]  [ No ]" "s Intro responde, Esc cancela, la letra subrayada elige" "cap pregunta-salir" \
  "k Enter" "g $QUESTION" "s Los procedimientos siguen abiertos." "alive" \
  "k F10" "w $QUESTION" "k Escape" "g $QUESTION" "alive" \
  "k C-c" "w $QUESTION" "k s" "x ok"

case_ f2-y-el-menu-que-termina 80x24 $V user -- "l 8  + Administracion" "${launched[@]}" \
  "k F2" "s El menu se ha vuelto a mostrar." \
  "m 0 ^\*1 Sistema de Evaluacion  2 Plan de Accion \(DUNF:BRWHEPA\) +Ventana 1 de 2$" \
  "k M-6" "m 0 ^ 1 Sistema de Evaluacion \*2 Plan de Accion \(DUNF:BRWHEPA\) +Ventana 2 de 2$" \
  "k F2" "s El menu esta delante." "m 0 ^\*1 Sistema" \
  "k F2" "s El menu ya esta delante." \
  "k F4" "w $QUESTION" "k n" "s El menu ha terminado: F2 lo vuelve a iniciar." \
  "m 0 ^\*1 Plan de Accion \(DUNF:BRWHEPA\) +Ventana 1 de 1$" "alive" \
  "k F2" "m 0 ^ 1 Plan de Accion \(DUNF:BRWHEPA\) \*2 Sistema de Evaluacion +Ventana 2 de 2$" "p 8  + Administracion" \
  "k M-0" "w $QUESTION" "k s" "x ok"

case_ la-barra-a-40-columnas 40x12 $V user -- \
  "l 0 $MENU            1/1" "b 1Ayud 2Menu 3Busc 4Cerr 6Vent 10Sali" \
  "w La terminal es demasiado pequena (minimo" "w 40x16)" "cap teclas-40" \
  "r 40x16" "p 8  + Administracion" "g demasiado pequena" "cap menu-40x16" \
  "k M-1" "w Teclas del Sistema de Evaluacion" "k Escape" "g Teclas del" "p 8  + Administracion" \
  "r 40x12" "w demasiado pequena" "k M-0" "x ok"

case_ las-teclas-a-40-columnas 40x12 $X user -- \
  "l 0 $MENU            1/1" "b 1Ayud 2Menu 3Busc 4Cerr 6Vent 10Sali" \
  "k F1" "l 1 Teclas del Sistema de Evaluacion" "m 9 v$" \
  "k PageDown" "w Alt+F12     la definicion de seguridad" "w             del menu" "m 1 \^$" \
  "s Esc cierra; flechas y paginas recorren" \
  "k End" "w Alt+digito" "k Escape" "g Teclas del" "w demasiado pequena" "k F10" "x ok"

case_ la-primera-pantalla 80x24 $X user -- \
  "l 0 $MENU                                         Ventana 1 de 1" \
  "l 3  Busc Administracion                            v[ ] Exactamente" \
  "l 4    [ Contraer Todo  ][  Expandir Todo   ] [ Ocultar el menu ]" \
  "l 6 >               Definidos por Usuario                <" \
  "l 1 " "s El menu se ha iniciado." "b F1 Ayuda  F2 Menu  F3 Buscar  F4 Cerrar  F6 Ventana  F10 Salir" \
  "cap primera-pantalla" "k F10" "x ok"

case_ el-foco-se-ve 80x24 $V user -- "l 8  + Administracion" \
  "${expanded[@]}" "c 1 8" "e \[7m|\[1;7m|\[7;1m" \
  "k End" "m 16 ^>" "m 8 \^$" "k Home" "p 8 >- Administracion" "c 1 8" \
  "k Tab" "c 50 3" "k Tab" "s Buscar" "c 4 3" "k M-0" "x ok"

case_ una-pagina-es-lo-que-se-ve 80x24 $X user -- "${expanded[@]}" \
  "l 16    - Consultas                                       v" "l 17 " \
  "k PageDown" "l 16 >      Evaluaciones                                  v" "m 22  10/36$" \
  "l 8      Modulo de Administracion                        ^" \
  "k Home" "p 8 >- Administracion" "k F10" "x ok"

case_ el-hallazgo-se-ve 80x19 $X user -- "l 8  + Administracion" \
  "k F3" "t objetivos" "k Enter" "m any ^>.*Objetivos" "k F10" "x ok"

case_ moverse-no-es-editar 80x24 $X user -- "l 8  + Administracion" \
  "k F3" "t zzz" "k Enter" "w not found" "k n" "g not found" "s Buscar" "k Tab" "s Resultado de la busqueda" \
  "k /" "s Buscar" "k Home" "k Right" "k Tab" "s Resultado de la busqueda" "k Tab" "p 4    [ Contraer Todo  ]>  Expandir Todo   <" \
  "g not found" "k F10" "x ok"

# Without a shell's job control (the host in the group of the shell that runs it) Ctrl+Z says why
# it cannot suspend.
case_ ctrl-l-redibuja 80x24 $V user -- "l 8  + Administracion" \
  "y XXXXXXXXXXXX" "w XXXXXXXXXXXX" "k C-l" "g XXXXXXXXXXXX" "l 8  + Administracion" \
  "k C-z" "s Ctrl+Z no puede suspender el programa: no hay control de trabajos." "alive" "k M-0" "x ok"

case_ el-terminal-dumb 80x24 dumb user -- \
  "w no puede situar el cursor" "w --terminal" "w --headless" "x 69"

case_ ctrl-d-en-la-clave 80x24 $X login -- \
  "w Usuario [ana]:" "k Enter" "w Clave:" "t de" "k C-d" "m any ^evaluacion: acceso cancelado" "x 77"

case_ el-programa-de-administracion 80x24 $X user -- "l 8  + Administracion" \
  "k F3" "t modulo de admin" "k Enter" "m any ^>.*Modulo de Administracion" "k Enter" \
  "s El programa KoPRE.exe necesita una pantalla: en el terminal no se puede mostrar." "alive" "k F10" "x ok"

case_ la-salida-deja-la-pantalla-limpia 80x24 $V user -- "l 8  + Administracion" \
  "k M-0" "x ok" "g F1 Ayuda" "g Sistema de Evaluacion" "g El menu"

case_ con-colores 80x24 $X user -- "${expanded[@]}" "e \[(38|48);5;[0-9]+m" "k F10" "x ok"
case_ no-color 80x24 $X user NO_COLOR=1 -- "${expanded[@]}" "E \[(38|48);5;[0-9]+m" "k F10" "x ok"

# Ctrl+Z at a shell with job control: the shell comes back, and "fg" brings the screen back.
say "caso ctrl-z ($X)"
fresh_server
tmux_ new-session -d -s e2e -x 80 -y 24 "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PS1='listo\$ ' bash --norc --noprofile -i"
wait_shows 'listo$'
text "TULVA_PASSWORD=demo TERM=$X $(printf '%q' "$host") --terminal --user ana"
keys Enter
for one in "l 8  + Administracion" "k C-z" "w Stopped" "g F1 Ayuda" "t fg" "k Enter" "l 8  + Administracion" \
  "b $KEYBAR_80" "k F10" "g F1 Ayuda" "w listo$"; do
  step "$one"
done

say "tabla: todos los casos bien"

say "todo bien"
