#!/bin/bash
# Builds the Debian packages from a build, runs lintian on them, installs the package on this
# machine with dpkg as an administrator would, uses it as two ordinary users made for the run, and
# removes and purges it again.
#   tools/ci/package.sh <build dir>
# Needs root or sudo (dpkg, adduser). The machine must not have the package installed, nor the
# users evaluacion-ci-a and evaluacion-ci-b.
set -euo pipefail

build=$(realpath "${1:?uso: package.sh <directorio de compilacion>}")
as_root=""
[ "$(id -u)" -eq 0 ] || as_root="sudo"
scratch=$(mktemp -d)
chmod 0755 "$scratch"
first=evaluacion-ci-a
second=evaluacion-ci-b
installed=0
made_users=""
cleanup() {
  [ "$installed" -eq 1 ] && $as_root dpkg -P sistema-evaluacion-dbgsym sistema-evaluacion >/dev/null 2>&1 || true
  for user in $made_users; do $as_root deluser --quiet --remove-home "$user" >/dev/null 2>&1 || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "package: $*" >&2; exit 1; }
say() { echo "package: $*"; }

if dpkg-query -W -f='${Status}' sistema-evaluacion 2>/dev/null | grep -q "install ok installed"; then
  fail "sistema-evaluacion ya esta instalado; no se toca"
fi
for user in "$first" "$second"; do
  if getent passwd "$user" >/dev/null; then fail "el usuario $user ya existe; no se toca"; fi
done

(cd "$build" && cpack -G DEB -B "$scratch/deb" >/dev/null)
deb=$(ls "$scratch"/deb/sistema-evaluacion_*.deb)
dbgsym=$(ls "$scratch"/deb/sistema-evaluacion-dbgsym_*.ddeb)
say "$(basename "$deb"), $(basename "$dbgsym")"

# Clean by lintian: no error and no warning that the package's overrides do not explain.
lintian --fail-on error,warning --pedantic "$deb" "$dbgsym" 2>&1 | grep -v "root privileges" || true
lintian --fail-on error,warning "$deb" "$dbgsym" >/dev/null 2>&1 || fail "lintian encuentra errores o avisos"
dpkg-deb -x "$deb" "$scratch/contenido"
desktop-file-validate "$scratch/contenido/usr/share/applications/evaluacion.desktop" ||
  fail "el lanzador no es valido"
for binary in "$scratch"/contenido/usr/bin/evaluacion "$scratch"/contenido/usr/lib/sistema-evaluacion/*; do
  if readelf -S "$binary" | grep -q "\.debug_info"; then fail "$(basename "$binary") lleva su informacion de depuracion"; fi
done
say "lintian: limpio"

# Its dependencies first, then dpkg as the administrator runs it.
missing=""
for package in $(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/,/ /g'); do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
if [ -n "$missing" ]; then
  $as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
$as_root dpkg -i "$deb" >/dev/null
installed=1
say "instalado: $(dpkg-query -W -f='${Installed-Size}' sistema-evaluacion) KiB"

for path in /usr/bin/evaluacion /usr/lib/sistema-evaluacion/libTULVA.so /usr/lib/sistema-evaluacion/libruntime.so \
            /usr/lib/sistema-evaluacion/KoPRE.exe /usr/share/sistema-evaluacion/suite.ini \
            /etc/sistema-evaluacion/suite.ini /etc/sistema-evaluacion/seguridad.ini /etc/sistema-evaluacion/usuarios.txt \
            /usr/share/applications/evaluacion.desktop /usr/share/icons/hicolor/scalable/apps/evaluacion.svg \
            /usr/share/man/man1/evaluacion.1.gz /usr/share/doc/sistema-evaluacion/copyright \
            /usr/share/doc/sistema-evaluacion/changelog.gz /usr/lib/cmake/SistemaEvaluacion/SistemaEvaluacionConfig.cmake; do
  [ -e "$path" ] || fail "falta $path"
done
[ "$(stat -c '%a %U %G' /etc/sistema-evaluacion/usuarios.txt)" = "640 root sistema-evaluacion" ] ||
  fail "el archivo de usuarios de la maquina es $(stat -c '%a %U %G' /etc/sistema-evaluacion/usuarios.txt)"
for conffile in /etc/sistema-evaluacion/suite.ini /etc/sistema-evaluacion/seguridad.ini; do
  dpkg-query -W -f='${Conffiles}\n' sistema-evaluacion | grep -q " $conffile " || fail "$conffile no es un conffile"
done
if ldd /usr/bin/evaluacion /usr/lib/sistema-evaluacion/*.so | grep -q "not found"; then
  ldd /usr/bin/evaluacion /usr/lib/sistema-evaluacion/*.so | grep "not found" >&2
  fail "el host instalado no encuentra sus bibliotecas"
fi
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

# Installing again (as an upgrade does) keeps the administrator's edits and the users.
users_sum=$(md5sum </etc/sistema-evaluacion/usuarios.txt)
$as_root dpkg -i "$deb" >/dev/null
grep -qx "\[Usuario:evaluador\]" /etc/sistema-evaluacion/seguridad.ini || fail "dpkg -i reemplazo la politica editada"
[ "$(md5sum </etc/sistema-evaluacion/usuarios.txt)" = "$users_sum" ] || fail "dpkg -i cambio el archivo de usuarios"

# Removing keeps the machine's configuration; purging takes it too. The group stays, as Debian
# keeps system groups; the users' own folders are theirs.
$as_root dpkg -r sistema-evaluacion >/dev/null
for path in /usr/bin/evaluacion /usr/lib/sistema-evaluacion /usr/share/sistema-evaluacion; do
  [ ! -e "$path" ] || fail "dpkg -r deja $path"
done
for path in /etc/sistema-evaluacion/suite.ini /etc/sistema-evaluacion/seguridad.ini /etc/sistema-evaluacion/usuarios.txt; do
  [ -e "$path" ] || fail "dpkg -r borra la configuracion $path"
done
$as_root dpkg -P sistema-evaluacion >/dev/null
installed=0
[ ! -e /etc/sistema-evaluacion ] || fail "dpkg -P deja $(find /etc/sistema-evaluacion | tr '\n' ' ')"
dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | while read -r path; do
  case "$path" in /etc/ | /usr/ | /usr/*/ ) continue ;; esac
  [ ! -e "$path" ] || [ -d "$path" ] || { echo "package: dpkg -P deja $path" >&2; exit 1; }
done
[ ! -e /usr/share/doc/sistema-evaluacion ] || fail "dpkg -P deja /usr/share/doc/sistema-evaluacion"
say "retirado y purgado; correcto"
