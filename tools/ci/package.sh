#!/bin/bash
# Builds the Debian packages from a package build (the "package" preset: Debian's hardening
# flags), runs lintian on them and checks their hardening, installs the package without a screen
# alone and checks that neither a headless script nor the terminal loads a Qt library, uses it as
# two ordinary users made for the run, adds the desktop and the -dev package and builds a host of
# its own against /usr, and removes and purges everything again.
#   cmake --preset package && cmake --build --preset package && tools/ci/package.sh build/package
# Needs root or sudo (dpkg, adduser) and tmux. The machine must not have the packages installed,
# nor the users evaluacion-ci-a and evaluacion-ci-b.
set -euo pipefail

build=$(realpath "${1:?uso: package.sh <directorio de compilacion>}")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
as_root=""
[ "$(id -u)" -eq 0 ] || as_root="sudo"
scratch=$(mktemp -d)
chmod 0755 "$scratch"
first=evaluacion-ci-a
second=evaluacion-ci-b
packages="sistema-evaluacion-dev sistema-evaluacion-escritorio-dbgsym sistema-evaluacion-escritorio sistema-evaluacion-dbgsym sistema-evaluacion"
installed=0
made_users=""
socket=paquete-$$
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  # shellcheck disable=SC2086 # one word per package
  [ "$installed" -eq 1 ] && $as_root dpkg -P $packages >/dev/null 2>&1 || true
  for user in $made_users; do $as_root deluser --quiet --remove-home "$user" >/dev/null 2>&1 || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "package: $*" >&2; exit 1; }
say() { echo "package: $*"; }
work=$scratch
# shellcheck source=tools/ci/lib.sh
. "$source_dir/tools/ci/lib.sh"

for package in $packages; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    fail "$package ya esta instalado; no se toca"
  fi
done
for user in "$first" "$second"; do
  if getent passwd "$user" >/dev/null; then fail "el usuario $user ya existe; no se toca"; fi
done
grep -q "^MENU_DEBIAN_BUILD_FLAGS:BOOL=ON" "$build/CMakeCache.txt" ||
  fail "$build no es una compilacion de paquete (cmake --preset package)"

(cd "$build" && cpack -G DEB -B "$scratch/deb" >/dev/null)
deb=$(ls "$scratch"/deb/sistema-evaluacion_*.deb)
desktop=$(ls "$scratch"/deb/sistema-evaluacion-escritorio_*.deb)
dev=$(ls "$scratch"/deb/sistema-evaluacion-dev_*.deb)
dbgsym=$(ls "$scratch"/deb/sistema-evaluacion-dbgsym_*.ddeb)
desktop_dbgsym=$(ls "$scratch"/deb/sistema-evaluacion-escritorio-dbgsym_*.ddeb)
all="$deb $desktop $dev $dbgsym $desktop_dbgsym"
say "$(cd "$scratch/deb" && echo *)"

# Clean by lintian: no error and no warning that the package's overrides do not explain.
# shellcheck disable=SC2086 # one word per package
lintian --fail-on error,warning --pedantic $all 2>&1 | grep -v "root privileges" || true
# shellcheck disable=SC2086
lintian --fail-on error,warning $all >/dev/null 2>&1 || fail "lintian encuentra errores o avisos"
for package in $deb $desktop $dev; do dpkg-deb -x "$package" "$scratch/contenido"; done
desktop-file-validate "$scratch/contenido/usr/share/applications/evaluacion.desktop" ||
  fail "el lanzador no es valido"
say "lintian: limpio"

# The package without a screen needs no Qt; the desktop's own files are the desktop package's.
if dpkg-deb -f "$deb" Depends | grep -qi "qt"; then fail "sistema-evaluacion depende de Qt: $(dpkg-deb -f "$deb" Depends)"; fi
dpkg-deb -c "$deb" | awk '{print $6}' >"$scratch/sin-pantalla.txt"
dpkg-deb -c "$desktop" | awk '{print $6}' >"$scratch/escritorio.txt"
for path in usr/lib/sistema-evaluacion/libevaluacion-escritorio.so usr/lib/sistema-evaluacion/libqtdisplay.so \
            usr/lib/sistema-evaluacion/libkopre-ventana.so usr/share/applications/evaluacion.desktop \
            usr/share/icons/hicolor/scalable/apps/evaluacion.svg; do
  grep -qx "\./$path" "$scratch/sin-pantalla.txt" && fail "sistema-evaluacion lleva $path"
  grep -qx "\./$path" "$scratch/escritorio.txt" || fail "sistema-evaluacion-escritorio no lleva $path"
done
dpkg-deb -f "$desktop" Depends | grep -q "sistema-evaluacion (= $(dpkg-deb -f "$deb" Version))" ||
  fail "el escritorio no depende de la misma version del paquete: $(dpkg-deb -f "$desktop" Depends)"

# Built as Debian builds: every binary with the stack protector, full RELRO and immediate binding,
# the programs position independent, the host's fortified calls; no debugging information and
# nothing of the build folder in the binaries; the debugging information 0644.
# (Each readelf is read whole before it is searched: grep -q would end it early, and pipefail
# take that for a failure.)
for binary in $(find "$scratch/contenido" -type f | sort); do
  file -b "$binary" | grep -q "^ELF" || continue
  name=${binary#"$scratch"/contenido}
  sections=$(readelf -SW "$binary")
  symbols=$(readelf --dyn-syms -W "$binary")
  segments=$(readelf -lW "$binary")
  dynamic=$(readelf -dW "$binary")
  grep -q "\.debug_info" <<<"$sections" && fail "$name lleva su informacion de depuracion"
  grep -q " __stack_chk_fail@" <<<"$symbols" || fail "$name no tiene protector de pila"
  grep -q "GNU_RELRO" <<<"$segments" || fail "$name no tiene RELRO"
  grep -qE "\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW" <<<"$dynamic" || fail "$name no enlaza con -z now"
  if grep -q "INTERP" <<<"$segments"; then
    grep -qE "\(FLAGS_1\).*PIE" <<<"$dynamic" || fail "$name no es PIE"
  fi
  if grep -q -F "$source_dir" "$binary"; then fail "$name guarda la ruta de la compilacion"; fi
done
symbols=$(readelf --dyn-syms -W "$scratch/contenido/usr/bin/evaluacion")
grep -qE " __[a-z_]+_chk@" <<<"$symbols" || fail "el host no usa funciones fortificadas (_FORTIFY_SOURCE)"
for package in $dbgsym $desktop_dbgsym; do
  dpkg-deb -x "$package" "$scratch/depuracion"
  recorded=$(grep -rlF "$source_dir" "$scratch/depuracion" || true)
  [ -z "$recorded" ] || fail "la informacion de depuracion guarda la ruta de la compilacion: $recorded"
  modes=$(dpkg-deb -c "$package" | awk '$1 ~ /^-/ && $6 ~ /\.debug$/ {print $1}' | sort -u | tr '\n' ' ')
  [ "$modes" = "-rw-r--r-- " ] || fail "$(basename "$package"): los archivos de depuracion son $modes"
done
say "endurecido: protector de pila, RELRO, -z now, PIE, _FORTIFY_SOURCE; sin rutas de la compilacion"

# Its dependencies first, then dpkg as the administrator runs it: the package without a screen
# alone.
install_dependencies() {
  local missing="" package
  for package in $(dpkg-deb -f "$1" Depends | sed 's/([^)]*)//g; s/,/ /g'); do
    case "$package" in sistema-evaluacion*) continue ;; esac
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
  done
  if [ -n "$missing" ]; then
    $as_root apt-get update -qq
    # shellcheck disable=SC2086 # one word per package
    DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends $missing >/dev/null
  fi
}
install_dependencies "$deb"
$as_root dpkg -i "$deb" >/dev/null
installed=1
say "instalado sin pantalla: $(dpkg-query -W -f='${Installed-Size}' sistema-evaluacion) KiB"

for path in /usr/bin/evaluacion /usr/lib/sistema-evaluacion/libTULVA.so /usr/lib/sistema-evaluacion/libruntime.so.1 \
            /usr/lib/sistema-evaluacion/KoPRE.exe /usr/share/sistema-evaluacion/suite.ini \
            /etc/sistema-evaluacion/suite.ini /etc/sistema-evaluacion/seguridad.ini /etc/sistema-evaluacion/usuarios.txt \
            /usr/share/man/man1/evaluacion.1.gz /usr/share/doc/sistema-evaluacion/copyright \
            /usr/share/doc/sistema-evaluacion/changelog.gz /usr/share/doc/sistema-evaluacion/host.md \
            /usr/share/doc/sistema-evaluacion/json-lines.schema.json /usr/share/bash-completion/completions/evaluacion; do
  [ -e "$path" ] || fail "falta $path"
done
[ "$(stat -c '%a %U %G' /etc/sistema-evaluacion/usuarios.txt)" = "640 root sistema-evaluacion" ] ||
  fail "el archivo de usuarios de la maquina es $(stat -c '%a %U %G' /etc/sistema-evaluacion/usuarios.txt)"
for conffile in /etc/sistema-evaluacion/suite.ini /etc/sistema-evaluacion/seguridad.ini; do
  dpkg-query -W -f='${Conffiles}\n' sistema-evaluacion | grep -q " $conffile " || fail "$conffile no es un conffile"
done
if ldd /usr/bin/evaluacion /usr/lib/sistema-evaluacion/*.so* /usr/lib/sistema-evaluacion/KoPRE.exe | grep -q "not found"; then
  ldd /usr/bin/evaluacion /usr/lib/sistema-evaluacion/*.so* | grep "not found" >&2
  fail "el host instalado no encuentra sus bibliotecas"
fi
manual=$(man -l /usr/share/man/man1/evaluacion.1.gz 2>/dev/null)
grep -q "sistema-evaluacion $(dpkg-deb -f "$deb" Version)" <<<"$manual" ||
  fail "la pagina de manual no lleva la version del paquete"
# The debug symbols package gives gdb the host's debugging information by its build id.
$as_root dpkg -i "$dbgsym" >/dev/null
build_id=$(readelf -n /usr/bin/evaluacion | sed -n 's/.*Build ID: *//p')
debug_file=/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
readelf -S "$debug_file" 2>/dev/null | grep -q "\.debug_info" || fail "falta $debug_file con la informacion de depuracion"
$as_root dpkg -r sistema-evaluacion-dbgsym >/dev/null

# A run path serves only a binary that needs a library of the private folder.
for binary in /usr/bin/evaluacion /usr/lib/sistema-evaluacion/*; do
  readelf -d "$binary" | grep -qE "RPATH|RUNPATH" || continue
  needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  private=0
  for library in $needed; do [ -e "/usr/lib/sistema-evaluacion/$library" ] && private=1; done
  [ "$private" -eq 1 ] || fail "$binary lleva una ruta de busqueda que no usa"
done
# Nothing of the build tree may serve the installed host.
if readelf -d /usr/bin/evaluacion /usr/lib/sistema-evaluacion/* | grep -E "RPATH|RUNPATH" | grep -q "$build"; then
  fail "el host instalado busca sus bibliotecas en la compilacion"
fi

# Without the desktop package no Qt library is loaded: the loader's own list of what it maps
# (LD_DEBUG=files, one file per process) for a headless script, the terminal and KoPRE.exe with a
# screen named.
demo=/usr/share/sistema-evaluacion/demo
mkdir -m 0777 "$scratch/cargas"
loaded() { cat "$scratch"/cargas/"$1".* 2>/dev/null | sed -n 's/^[[:space:]]*[0-9]*:[[:space:]]*file=\([^ ]*\) .*/\1/p' | sort -u; }
no_qt() {
  [ -n "$(loaded "$1")" ] || fail "$1: el cargador no dijo que cargo"
  if loaded "$1" | grep -qi "qt"; then fail "$1 carga Qt sin el escritorio: $(loaded "$1" | grep -i qt | tr '\n' ' ')"; fi
}
status=0
env -i HOME="$scratch" PATH=/usr/bin:/bin LANG=C.UTF-8 TULVA_PASSWORD=demo LD_DEBUG=files \
  LD_DEBUG_OUTPUT="$scratch/cargas/guion" evaluacion --settings "$demo/suite.ini" --headless \
  --script "$demo/demo.script" >"$scratch/out.json" 2>"$scratch/err.txt" || status=$?
[ "$status" -lt 64 ] || { cat "$scratch/err.txt" >&2; fail "el guion sin escritorio termino con $status"; }
no_qt guion
loaded guion | grep -q "libTULVA.so" || fail "el guion no cargo el modulo"
env -i PATH=/usr/bin:/bin DISPLAY=:4321 LD_DEBUG=files LD_DEBUG_OUTPUT="$scratch/cargas/kopre" \
  /usr/lib/sistema-evaluacion/KoPRE.exe "ana,Clave-ci,S,ADM,ACME" >"$scratch/kopre.txt"
grep -q "Usuario: ana" "$scratch/kopre.txt" || fail "KoPRE.exe sin escritorio no muestra sus campos"
no_qt kopre
# With a screen but without the desktop package, the host says which modes it has.
status=0
env -i HOME="$scratch" PATH=/usr/bin:/bin LANG=C.UTF-8 DISPLAY=:4321 TULVA_PASSWORD=demo \
  evaluacion --settings "$demo/suite.ini" --user ana </dev/null >/dev/null 2>"$scratch/err.txt" || status=$?
[ "$status" -eq 69 ] && grep -q -- "--terminal" "$scratch/err.txt" && grep -q -- "--headless --script GUION" "$scratch/err.txt" ||
  fail "sin el escritorio, el host termino con $status: $(cat "$scratch/err.txt")"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
tmux_ new-session -d -s paquete -x 80 -y 24 \
  "env -i HOME=$scratch PATH=/usr/bin:/bin LANG=C.UTF-8 TERM=tmux-256color TULVA_PASSWORD=demo LD_DEBUG=files \
   LD_DEBUG_OUTPUT=$scratch/cargas/terminal evaluacion --settings $demo/suite.ini --user ana"
menu_shown() { tmux_ capture-pane -p -t paquete 2>/dev/null | grep -q "Sistema de Evaluacion"; }
wait_until 300 "el terminal no mostro el menu: $(tmux_ capture-pane -p -t paquete 2>/dev/null)" menu_shown
no_qt terminal
loaded terminal | grep -q "libncursesw" || fail "el terminal no cargo ncurses"
tmux_ kill-server
say "sin escritorio: ni el guion, ni el terminal, ni KoPRE.exe cargan Qt"

# Two ordinary users: the first may use the system (the group of its users file), the second not.
for user in "$first" "$second"; do
  $as_root adduser --quiet --disabled-password --gecos "" "$user" >/dev/null
  made_users="$made_users $user"
done
$as_root adduser --quiet "$first" sistema-evaluacion >/dev/null
# As the user, from their own home, with only what a login gives.
as_user() {
  local user=$1
  shift
  $as_root runuser -u "$user" -- env -i HOME="/home/$user" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}
home=/home/$first
cat >"$scratch/ayuda.script" <<'EOF'
pulsar ?Button7
responder Aceptar
elegir ?List1 "Generar Ayuda sobre..."
cerrar
EOF
chmod 0644 "$scratch/ayuda.script"

# Nobody is admitted before root adds someone; the demonstration users are not there.
status=0
as_user "$first" TULVA_PASSWORD=demo evaluacion --headless --user ana --script "$scratch/ayuda.script" \
  >"$scratch/out.json" 2>"$scratch/err.txt" || status=$?
[ "$status" -eq 77 ] || fail "sin usuarios, el host termino con $status"
grep -qx "evaluacion: No hay usuarios: cree uno con evaluacion --set-password USUARIO" "$scratch/err.txt" ||
  fail "sin usuarios, el host dice: $(cat "$scratch/err.txt")"
[ ! -s "$scratch/out.json" ] || fail "sin usuarios, el menu se mostro"

# A user cannot change the machine's users file.
status=0
printf 'Clave-ci-1\n' | as_user "$first" evaluacion --set-password evaluador >/dev/null 2>"$scratch/err.txt" || status=$?
[ "$status" -eq 77 ] && grep -q "solo root lo cambia" "$scratch/err.txt" ||
  fail "un usuario cambio el archivo de usuarios de la maquina ($status): $(cat "$scratch/err.txt")"

# Root adds a user, and gives them a place in the machine's policy.
printf 'Clave-ci-1\n' | $as_root evaluacion --set-password evaluador --group ADM --company ACME >/dev/null 2>&1 ||
  fail "root no pudo crear un usuario"
[ "$(stat -c '%a %U %G' /etc/sistema-evaluacion/usuarios.txt)" = "640 root sistema-evaluacion" ] ||
  fail "--set-password cambio el modo o el grupo del archivo de usuarios"
printf '\n[Usuario:evaluador]\nGrupo=ADM\nAplicacion=RRHH\nDerechos=1,1,1,1\nOcultaArbol=0\nPaso=N\nVersion=1.0\nProcedimientos=*\n' |
  $as_root tee -a /etc/sistema-evaluacion/seguridad.ini >/dev/null

# The user logs in headless and writes the help index into their own data folder.
status=0
as_user "$first" TULVA_PASSWORD=Clave-ci-1 evaluacion --headless --user evaluador --script "$scratch/ayuda.script" \
  >"$scratch/out.json" 2>"$scratch/err.txt" || status=$?
if [ "$status" -ge 64 ]; then
  cat "$scratch/err.txt" >&2
  fail "el host instalado termino con $status"
fi
grep -q "\"codigo\":$status}" "$scratch/out.json" || fail "el codigo de salida $status no es la respuesta del menu"
index=$home/.local/share/evaluacion/indice-ayuda.txt
grep -q "Indice de ayuda generado en $index" "$scratch/out.json" || fail "no se genero el indice de ayuda en $index"
[ "$(stat -c '%U %a' "$(dirname "$index")")" = "$first 700" ] || fail "la carpeta de datos no es solo del usuario"
if grep -q "Clave-ci-1" "$scratch/out.json" "$scratch/err.txt"; then fail "la clave aparece en la salida"; fi
as_user "$first" evaluacion --settings-info >"$scratch/info.txt"
grep -qx "  2. usuario: $home/.config/evaluacion/suite.ini (no existe)" "$scratch/info.txt" &&
  grep -qx "  \[Usuarios\] Archivo: /etc/sistema-evaluacion/usuarios.txt (maquina)" "$scratch/info.txt" &&
  grep -qx "  \[Ayuda\] Indice: sin valor: $index" "$scratch/info.txt" ||
  fail "--settings-info no dice lo esperado: $(cat "$scratch/info.txt")"

# The second user cannot read the first user's files, nor log in without the group.
if as_user "$second" cat "$index" >/dev/null 2>&1; then fail "$second lee el indice de ayuda de $first"; fi
if as_user "$second" ls "$(dirname "$index")" >/dev/null 2>&1; then fail "$second ve la carpeta de datos de $first"; fi
status=0
as_user "$second" TULVA_PASSWORD=Clave-ci-1 evaluacion --headless --user evaluador --script "$scratch/ayuda.script" \
  >/dev/null 2>"$scratch/err.txt" || status=$?
[ "$status" -eq 77 ] || fail "$second entro sin ser del grupo sistema-evaluacion ($status)"

# The demonstration, named on purpose, runs the whole menu.
status=0
as_user "$first" TULVA_PASSWORD=demo evaluacion --settings /usr/share/sistema-evaluacion/demo/suite.ini \
  --headless --script /usr/share/sistema-evaluacion/demo/demo.script >"$scratch/out.json" 2>"$scratch/err.txt" || status=$?
[ "$status" -lt 64 ] || { cat "$scratch/err.txt" >&2; fail "la demostracion termino con $status"; }
grep -q '"Sistema de Evaluacion"' "$scratch/out.json" || fail "el menu de la demostracion no se mostro"
say "usuarios: correcto"

# The desktop and the -dev package over it: the desktop's libraries found, a host of its own
# built against /usr with CMake and with pkg-config.
install_dependencies "$desktop"
install_dependencies "$dev"
$as_root dpkg -i "$desktop" "$dev" >/dev/null
if ldd /usr/lib/sistema-evaluacion/*.so* | grep -q "not found"; then
  ldd /usr/lib/sistema-evaluacion/*.so* | grep "not found" >&2
  fail "el escritorio instalado no encuentra sus bibliotecas"
fi
for path in /usr/share/applications/evaluacion.desktop /usr/share/icons/hicolor/scalable/apps/evaluacion.svg \
            /usr/lib/sistema-evaluacion/libevaluacion-escritorio.so /usr/lib/sistema-evaluacion/libkopre-ventana.so \
            /usr/lib/cmake/SistemaEvaluacion/SistemaEvaluacionConfig.cmake /usr/lib/sistema-evaluacion/libruntime.so \
            /usr/include/sistema-evaluacion/runtime/threads.h; do
  [ -e "$path" ] || fail "falta $path"
done
pkg-config --exists sistema-evaluacion || fail "pkg-config no encuentra sistema-evaluacion"
"$source_dir/tools/ci/consumer.sh" --installed | sed 's/^/package: /'
say "escritorio y -dev: correcto"

# Installing again (as an upgrade does) keeps the administrator's edits and the users.
users_sum=$(md5sum </etc/sistema-evaluacion/usuarios.txt)
$as_root dpkg -i "$deb" "$desktop" "$dev" >/dev/null
grep -qx "\[Usuario:evaluador\]" /etc/sistema-evaluacion/seguridad.ini || fail "dpkg -i reemplazo la politica editada"
[ "$(md5sum </etc/sistema-evaluacion/usuarios.txt)" = "$users_sum" ] || fail "dpkg -i cambio el archivo de usuarios"

# Removing keeps the machine's configuration; purging takes it too. The group stays, as Debian
# keeps system groups; the users' own folders are theirs.
$as_root dpkg -r sistema-evaluacion-dev sistema-evaluacion-escritorio sistema-evaluacion >/dev/null
for path in /usr/bin/evaluacion /usr/lib/sistema-evaluacion /usr/share/sistema-evaluacion; do
  [ ! -e "$path" ] || fail "dpkg -r deja $path"
done
for path in /etc/sistema-evaluacion/suite.ini /etc/sistema-evaluacion/seguridad.ini /etc/sistema-evaluacion/usuarios.txt; do
  [ -e "$path" ] || fail "dpkg -r borra la configuracion $path"
done
$as_root dpkg -P sistema-evaluacion >/dev/null
installed=0
[ ! -e /etc/sistema-evaluacion ] || fail "dpkg -P deja $(find /etc/sistema-evaluacion | tr '\n' ' ')"
cat <(dpkg-deb -c "$deb") <(dpkg-deb -c "$desktop") <(dpkg-deb -c "$dev") | awk '{print substr($6, 2)}' | while read -r path; do
  case "$path" in /etc/ | /usr/ | /usr/*/ ) continue ;; esac
  [ ! -e "$path" ] || [ -d "$path" ] || { echo "package: dpkg -P deja $path" >&2; exit 1; }
done
for path in /usr/share/doc/sistema-evaluacion /usr/share/doc/sistema-evaluacion-escritorio /usr/share/doc/sistema-evaluacion-dev \
            /usr/include/sistema-evaluacion /usr/lib/cmake/SistemaEvaluacion; do
  [ ! -e "$path" ] || fail "dpkg -P deja $path"
done
say "retirado y purgado; correcto"
