#!/bin/bash
# The desktop host end to end, on a virtual screen with a window manager, driven like a user with
# xdotool and checked by screenshots:
#   1. ana (--user and TULVA_PASSWORD): the menu comes up; expand all; KoPRE.exe from the
#      administration branch, without the password in its process arguments; search "accion"
#      and launch "Plan de Accion"; Alt+F12 answered with Cancel; hide with the arrow button and
#      show again from the frame; close the frame: it asks first, No keeps everything, Si ends
#      the host with nothing left running.
#   2. The login dialog, typed in: the menu comes up where part 1 left it, in front of the frame; "acción" found inside the closed tree
#      shows highlighted in its opened branch; "Generar Ayuda sobre..." writes the index and
#      says where; "Salir" in the frame ends the run.
#   3. Three wrong passwords: the program says so and ends refused.
#   4. The keyboard alone (Tab, arrows, Enter, Esc, accelerators): the menu, one option window
#      closed three ways, Esc in the menu ending nothing, Alt+F4 on the menu with a procedure
#      open (the frame asks; No keeps it),
#      "Mostrar menu" starting the menu again, and the end.
#   5. QT_SCALE_FACTOR=2 on an 800x600 screen: the menu fits the screen and the frame does not
#      cover it.
#   6. TULVA_CONTRASTE=alto: the menu expanded with a find, in its high-contrast rendering.
#
#   tools/ci/e2e-desktop.sh <build dir> [folder for the screenshots]
#
# Needs xvfb, openbox, xdotool, imagemagick, x11-utils, xclip (tools/install-deps). Every wait is a
# bounded poll of a condition; the screen and the window manager end whatever happens.
set -euo pipefail

build=$(realpath "${1:?uso: e2e-desktop.sh <directorio de compilacion> [carpeta de capturas]}")
host="$build/bin/evaluacion"
[ -x "$host" ] || { echo "e2e: falta $host" >&2; exit 1; }
work=$(mktemp -d)
. "$(dirname "$(realpath "$0")")/lib.sh"
shots=${2:-$work/capturas}
mkdir -p "$shots"
shots=$(realpath "$shots")

xvfb_pid=""
wm_pid=""
host_pid=""
cleanup() {
  local status=$?
  end_processes $host_pid $wm_pid $xvfb_pid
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

# --- the screen and the window manager (start_screen, stop_screen, until_true: tools/ci/lib.sh)
start_screen 1280x1024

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

QUESTION='^Salir del Sistema de Evaluacion$'

# shot WINDOW NAME [CROP]: a screenshot of the window (or "root", cut to CROP, WxH+X+Y), checked
# for its size and not blank.
shot() {
  local file="$shots/$2.png"
  if [ -n "${3:-}" ]; then
    import -window "$1" -crop "$3" +repage "$file"
  else
    import -window "$1" "$file"
  fi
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
# steady WINDOW: waits until the window stays the same over three pictures in a row, changed or not.
steady() {
  local window=$1 last="$work/steady-last.png" now="$work/steady-now.png" same=0 i
  import -window "$window" "$last"
  for ((i = 0; i < 200; i++)); do
    sleep 0.05
    import -window "$window" "$now"
    if [ "$(compare -metric AE "$last" "$now" null: 2>&1 || true)" = "0" ]; then
      same=$((same + 1))
      [ "$same" -ge 2 ] && return 0
    else
      same=0
      cp "$now" "$last"
    fi
  done
  fail "la ventana no se queda quieta"
}

# around WINDOW...: the part of the screen that holds the windows with their frames, as WxH+X+Y.
around() {
  local left=100000 top=100000 right=0 bottom=0 window
  for window in "$@"; do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    ((X - 8 < left)) && left=$((X - 8))
    ((Y - 40 < top)) && top=$((Y - 40))
    ((X + WIDTH + 8 > right)) && right=$((X + WIDTH + 8))
    ((Y + HEIGHT + 8 > bottom)) && bottom=$((Y + HEIGHT + 8))
  done
  ((left < 0)) && left=0
  ((top < 0)) && top=0
  echo "$((right - left))x$((bottom - top))+$left+$top"
}
# stacked_above UPPER LOWER: the window manager stacks UPPER above LOWER.
stacked_above() {
  local list upper lower
  list=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
  upper=$(printf '0x%x' "$1")
  lower=$(printf '0x%x' "$2")
  local i=0 at_upper=-1 at_lower=-1 id
  for id in $list; do
    [ "$((id))" -eq "$((upper))" ] && at_upper=$i
    [ "$((id))" -eq "$((lower))" ] && at_lower=$i
    i=$((i + 1))
  done
  [ "$at_upper" -gt "$at_lower" ] && [ "$at_lower" -ge 0 ]
}

# outer WINDOW: the window with the window manager's frame, as "X Y WIDTH HEIGHT".
outer() {
  local id frame
  id=$(printf '0x%x' "$1")
  # The window manager's frame is the child of the root that holds the window.
  frame=$(xwininfo -root -children | awk '/^ +0x/ { print $1 }' | while read -r child; do
    if xwininfo -id "$child" -tree 2>/dev/null | grep -q "^ *$id "; then echo "$child"; break; fi
  done)
  xwininfo -id "${frame:-$id}" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}
# apart A B: the two windows, frames included, do not overlap.
apart() {
  local ax ay aw ah bx by bw bh
  read -r ax ay aw ah <<<"$(outer "$1")"
  read -r bx by bw bh <<<"$(outer "$2")"
  ((ax + aw <= bx || bx + bw <= ax || ay + ah <= by || by + bh <= ay))
}

# at WINDOW X Y: clicks at a place given in the menu's dialog units (222 x 362).
at() {
  local window=$1 x=$2 y=$3
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --window "$window" $((x * WIDTH / 222)) $((y * HEIGHT / 362)) click 1
}
# entry_holds TEXT: the entry that has the focus holds TEXT, read back through the clipboard.
entry_text() { xclip -o -selection clipboard 2>/dev/null; }
entry_holds() {
  xdotool key ctrl+a ctrl+c
  [ "$(entry_text)" = "$1" ]
}
# search MENU TEXT: types TEXT into the search box and confirms it.
search() {
  local menu=$1 text=$2
  activate "$menu"
  picture "$menu" before-search
  at "$menu" 14 23   # ?loc:find at (7, 18, 14, 10)
  xdotool key ctrl+a
  xdotool type --delay 15 "$text"
  # A letter that has no key of its own ("ó") is typed through a key that xdotool binds for a
  # moment; under load the entry can read that key after it is unbound and lose the letter. The
  # entry is read back before Return, and typed once more when it does not hold the whole text.
  if ! until_true 20 entry_holds "$text"; then
    say "la busqueda tiene \"$(entry_text)\" en vez de \"$text\": se escribe de nuevo"
    xdotool key ctrl+a
    xdotool type --delay 15 "$text"
    until_true 20 entry_holds "$text" || fail "la busqueda tiene \"$(entry_text)\", no \"$text\""
  fi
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
# A dock matches the windows to the launcher (StartupWMClass=evaluacion) and shows its icon.
for window in "$menu" "$frame"; do
  xprop -id "$window" WM_CLASS | grep -q '= "evaluacion", ' || fail "la ventana $window no es de la clase evaluacion"
  icon=$(xprop -id "$window" _NET_WM_ICON)
  grep -q "Icon (" <<<"$icon" || fail "la ventana $window no lleva el icono del lanzador"
done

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
procedure=$(wait_window '^Plan de Accion \(DUNF:BRWHEPA\)$')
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
shot root alt-f12-con-titulo "$(around "$box")"   # the caption shows whole
activate "$box"
xdotool key Escape
wait_gone '^TULVA VERSION '
is_visible "$MENU" || fail "el menu desaparecio tras Cancel"

say "ocultar con la flecha (?Button4) y mostrar desde el marco: vuelve donde estaba"
activate "$menu"
place() { xdotool getwindowgeometry "$1" | grep Position | sed 's/ (screen.*//'; }
# Moved first, as a user would: the window manager alone would put it back at a place of its own.
placed=$(place "$menu")
xdotool windowmove --sync "$menu" 60 200
moved() { [ "$(place "$menu")" != "$placed" ]; }
until_true 100 moved || fail "el menu no se deja mover: $(place "$menu")"
before=$(place "$menu")
# Five times: each comes back at exactly the same place, frame and all.
geometry_of() { xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'; }
where=$(geometry_of "$menu")
for cycle in 1 2 3 4 5; do
  activate "$menu"
  at "$menu" 190 37   # ?Button4 at (169, 30, 42, 14)
  wait_gone "$MENU"
  activate "$frame"
  xdotool key alt+m
  menu=$(wait_window "$MENU")
  back_there() { [ "$(geometry_of "$menu")" = "$where" ]; }
  until_true 50 back_there || fail "vuelta $cycle: el menu vuelve en $(geometry_of "$menu"), no en $where"
done
say "cinco veces ocultado y mostrado: siempre en $where"
steady "$menu"
shot root menu-cinco-vueltas "$(around "$menu" "$frame")"
shot "$frame" marco
say "minimizar el menu; \"Mostrar menu\" lo restaura"
xdotool windowminimize --sync "$menu"
wait_gone "$MENU"
activate "$frame"
xdotool key alt+m
menu=$(wait_window "$MENU")
menu_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$menu" ]; }
until_true 100 menu_active || fail "el menu restaurado no es la ventana activa"
say "con el marco delante, \"Mostrar menu\" trae el menu al frente"
activate "$frame"
xdotool key alt+m
until_true 100 menu_active || fail "el menu no pasa a ser la ventana activa"
menu_on_top() { stacked_above "$menu" "$frame"; }
until_true 50 menu_on_top || fail "el menu sigue detras del marco"

say "cerrar el marco con un procedimiento abierto: pregunta; No lo deja todo"
children=$(pgrep -P "$host_pid" || true)
activate "$frame"
xdotool key alt+F4
question=$(wait_window "$QUESTION")
shot root marco-pregunta "$(around "$frame" "$question")"
activate "$question"
xdotool key alt+n
wait_gone "$QUESTION"
is_visible "$FRAME" || fail "el marco se cerro tras No"
is_visible '^Plan de Accion \(DUNF:BRWHEPA\)$' || fail "el procedimiento se cerro tras No"
say "cerrar el marco y responder Si"
activate "$frame"
xdotool key alt+F4
question=$(wait_window "$QUESTION")
activate "$question"
xdotool key alt+s
wait_host_end
[ "$status" -lt 64 ] || fail "el host termino con $status"
check_nothing_left $children
is_gone '^Plan de Accion \(DUNF:BRWHEPA\)$' || fail "queda la ventana del procedimiento"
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
say "la primera pantalla: el marco al lado del menu, sin taparlo; el menu delante y activo"
first_screen() {
  stacked_above "$menu" "$frame" && [ "$(xdotool getactivewindow 2>/dev/null)" = "$menu" ] && apart "$menu" "$frame"
}
until_true 100 first_screen || fail "el marco tapa el menu o el menu no esta activo: menu $(outer "$menu"), marco $(outer "$frame")"
# The menu comes back where the last run left it (moved there in part 1), with its size.
[ "$(geometry_of "$menu")" = "$where" ] || fail "el menu no vuelve donde estaba en la ultima sesion: $(geometry_of "$menu"), no $where"
say "el menu vuelve donde lo dejo la sesion anterior: $where"
steady root
shot root primera-pantalla

say "buscar accion, escrito con acento, en el arbol cerrado: su rama se abre y la fila queda resaltada"
search "$menu" "acción"   # "Transacciones", inside the closed evaluation branch
shot "$menu" menu-busqueda-en-rama
say "\"Generar Ayuda sobre...\": escribe el indice y dice donde"
index="$build/bin/settings/indice-ayuda.txt"   # [Ayuda] Indice of the demonstration settings
rm -f "$index"
activate "$menu"
picture "$menu" before-expand
xdotool key alt+e
settle "$menu" "$work/before-expand.png"
search "$menu" "generar ayuda"
xdotool key Return
# The box has the menu's caption: a second window of that name.
box_up() { [ "$(xdotool search --onlyvisible --name "$MENU" 2>/dev/null | wc -l)" -ge 2 ]; }
box_down() { ! box_up; }
until_true 100 box_up || fail "\"Generar Ayuda sobre...\" no dice nada"
[ -s "$index" ] || fail "no se escribio el indice $index"
box=$(xdotool search --onlyvisible --name "$MENU" | grep -vx "$menu" | head -1)
shot "$box" ayuda-generada
activate "$box"
xdotool key Return
until_true 100 box_down || fail "la caja de \"Generar Ayuda sobre...\" no se cierra"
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

# ---------------------------------------------------------------- 4. the keyboard alone
say "4. solo el teclado"
start_host env TULVA_PASSWORD=demo "$host" --user ana
menu=$(wait_window "$MENU")
frame=$(wait_window "$FRAME")
activate "$menu"
# key_and_settle KEY...: presses the keys in the menu and waits for the menu to show what they did.
key_and_settle() {
  picture "$menu" k-before
  xdotool key "$@"
  settle "$menu" "$work/k-before.png"
}
say "flechas en el arbol: Evaluacion, abrir, Transacciones, abrir, \"Plan de Accion\""
# The first Down highlights the first row (or marks it), Home goes there in any case.
xdotool key Down
steady "$menu"
xdotool key Home
steady "$menu"
key_and_settle Down       # "Evaluacion"
key_and_settle Right      # opens it
key_and_settle Right      # "Transacciones"
key_and_settle Right      # opens it
key_and_settle Right      # "Evaluacion", its first entry
key_and_settle Down       # "Valoracion de Evaluacion"
key_and_settle Down       # "Plan de Accion"
shot "$menu" menu-teclado
# launch: Enter on the highlighted row, "Plan de Accion".
launch() {
  activate "$menu"
  xdotool key Return
  wait_window '^Plan de Accion \(DUNF:BRWHEPA\)$'
}
say "Enter la lanza; Alt+C la cierra"
procedure=$(launch)
activate "$procedure"
xdotool key alt+c
wait_gone '^Plan de Accion \(DUNF:BRWHEPA\)$'
menu=$(wait_window "$MENU")
say "otra vez; Tab y Enter la cierran"
procedure=$(launch)
activate "$procedure"
xdotool key Tab Return
wait_gone '^Plan de Accion \(DUNF:BRWHEPA\)$'
menu=$(wait_window "$MENU")
say "otra vez; Esc la cierra"
procedure=$(launch)
activate "$procedure"
xdotool key Escape
wait_gone '^Plan de Accion \(DUNF:BRWHEPA\)$'
menu=$(wait_window "$MENU")
say "Esc en el menu no termina nada; Alt+F4 con un procedimiento abierto: el marco pregunta; No"
procedure=$(launch)
if is_gone "$MENU"; then
  activate "$frame"
  xdotool key alt+m
  menu=$(wait_window "$MENU")
fi
activate "$menu"
picture "$menu" before-esc
xdotool key Escape Escape
steady "$menu"
is_visible "$MENU" || fail "Esc cerro el menu"
is_gone "$QUESTION" || fail "Esc en el menu pregunta por salir"
activate "$menu"
xdotool key alt+F4
question=$(wait_window "$QUESTION")
is_gone "$MENU" || fail "el menu sigue tras Alt+F4"
activate "$question"
xdotool key Escape
wait_gone "$QUESTION"
is_visible "$FRAME" || fail "el marco se cerro tras No"
is_visible '^Plan de Accion \(DUNF:BRWHEPA\)$' || fail "el procedimiento se cerro tras No"
say "\"Mostrar menu\" (Alt+M) inicia el menu de nuevo; Alt+E lo expande"
activate "$frame"
xdotool key alt+m
menu=$(wait_window "$MENU")
activate "$menu"
key_and_settle alt+e
shot "$menu" menu-de-nuevo
activate "$procedure"
xdotool key Escape
wait_gone '^Plan de Accion \(DUNF:BRWHEPA\)$'
say "Esc en el menu sin procedimientos: nada; Alt+F4 termina"
activate "$menu"
xdotool key Escape
steady "$menu"
is_visible "$MENU" || fail "Esc cerro el menu"
is_visible "$FRAME" || fail "Esc cerro el marco"
activate "$menu"
xdotool key alt+F4
wait_host_end
[ "$status" -lt 64 ] || fail "el host termino con $status"
is_gone "$FRAME" || fail "queda el marco"
say "solo con el teclado; el host termino con $status"

# ---------------------------------------------------------------- 5. scale 2 on 800x600
say "5. QT_SCALE_FACTOR=2 en una pantalla de 800x600"
stop_screen
start_screen 800x600
start_host env TULVA_PASSWORD=demo QT_SCALE_FACTOR=2 "$host" --user ana
menu=$(wait_window "$MENU")
frame=$(wait_window "$FRAME")
# fits: the window and its frame inside the screen
fits() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 800 ] && [ $((Y + HEIGHT)) -le 600 ]
}
menu_fits() { fits "$menu"; }
until_true 100 menu_fits || fail "el menu no cabe en la pantalla: $(xdotool getwindowgeometry "$menu" | tr '\n' ' ')"
fits "$frame" || fail "el marco no cabe en la pantalla: $(xdotool getwindowgeometry "$frame" | tr '\n' ' ')"
until_true 50 menu_on_top || fail "el marco tapa el menu"
shot root menu-escala-2
say "el menu cabe y el marco no lo tapa"
activate "$frame"
xdotool key alt+s
wait_host_end
[ "$status" -lt 64 ] || fail "el host termino con $status"

# ---------------------------------------------------------------- 6. high contrast
say "6. TULVA_CONTRASTE=alto: las filas legibles"
stop_screen
start_screen 1280x1024
start_host env TULVA_PASSWORD=demo TULVA_CONTRASTE=alto "$host" --user ana
menu=$(wait_window "$MENU")
frame=$(wait_window "$FRAME")
activate "$menu"
picture "$menu" before-contrast
xdotool key alt+e
settle "$menu" "$work/before-contrast.png"
search "$menu" "plan de accion"
shot "$menu" menu-alto-contraste
activate "$frame"
xdotool key alt+s
wait_host_end
[ "$status" -lt 64 ] || fail "el host termino con $status"

say "correcto; capturas en $shots"
