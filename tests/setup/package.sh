#!/usr/bin/env bash
# The Debian package, unpacked into a temporary root: the files the menu needs, the shared
# program folder made by the maintainer script, the program started as /usr/bin/vuzeda starts
# it up to its login window, writing only in that folder, and a user outside the group told
# so in a window.
#   package.sh DEB
set -euo pipefail
deb=$1
tmp=$(mktemp -d)
xvfb=""
program_pid=""
# The refusal's box runs before the program's own end on SIGTERM is in place to close it: the
# program gets two seconds, then SIGKILL.
stop_program() {
  kill "$program_pid" 2>/dev/null || true
  for _ in $(seq 1 20); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
}
cleanup() {
  [ -z "$program_pid" ] || stop_program
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$deb" ] || fail "$deb is missing: scripts/package builds it"
root=$tmp/root
dpkg-deb -x "$deb" "$root"

# The menu entry: valid, started through /usr/bin, with its icon in the theme.
entry=$root/usr/share/applications/vuzeda.desktop
desktop-file-validate "$entry" || fail "the menu entry is not valid"
grep -qx 'Exec=vuzeda' "$entry" || fail "the menu entry does not start /usr/bin/vuzeda"
grep -qx 'Icon=vuzeda' "$entry" || fail "the menu entry names no theme icon"
file "$root/usr/share/icons/hicolor/256x256/apps/vuzeda.png" | grep -q 'PNG image data, 256 x 256' \
  || fail "the icon is not a 256x256 PNG"
for w in vuzeda vuzeda-db; do
  [ -x "$root/usr/bin/$w" ] || fail "no /usr/bin/$w"
  grep -qx "exec /usr/lib/vuzeda/$w \"\$@\"" "$root/usr/bin/$w" || fail "/usr/bin/$w starts something else"
  grep -qx 'VUZEDA_PROGRAM_FOLDER=/var/lib/vuzeda/program' "$root/usr/bin/$w" || fail "/usr/bin/$w names another folder"
  grep -qx 'umask 007' "$root/usr/bin/$w" || fail "/usr/bin/$w lets others read what it writes"
done
for f in vuzeda vuzeda-db schema.sql Zivera300Cat.lng1 Zivera300Cas.lng1 Zivera300Cat.qch Zivera300Cas.qch Alarma.wav Vuzeda.ico Aaux.arf; do
  [ -f "$root/usr/lib/vuzeda/$f" ] || fail "the program's files lack $f"
done
[ -x "$root/usr/sbin/vuzeda-office-server" ] || fail "no office server command"

# The shared folder as the maintainer script makes it (given to the group of the user running
# this), with a database of its own; the program's own files stay where the package put them.
[ "$(id -u)" -eq 0 ] || { echo "root is needed to run the maintainer script; skipped"; exit 77; }
folder=$root/var/lib/vuzeda/program
dpkg-deb -e "$deb" "$tmp/control"
DPKG_ROOT=$root VUZEDA_PACKAGE_GROUP=$(id -gn) sh "$tmp/control/postinst" configure
shipped() { (cd "$root/usr/lib/vuzeda" && find . -printf '%p %m %s\n' | sort && find . -type f -exec md5sum {} + | sort); }
before=$(shipped)
export VUZEDA_PROGRAM_FOLDER=$folder
VUZEDA_ADMIN_PASSWORD=prova "$root/usr/lib/vuzeda/vuzeda-db" create "$folder/Dades" >/dev/null
# A port where nothing answers: the program opens the file with its embedded engine.
port=""
for _ in $(seq 1 20); do
  p=$((20000 + RANDOM % 40000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then port=$p; break; fi
done
[ -n "$port" ] || fail "no closed port found"
printf '[Directoris]\r\nServidor=localhost/%s\r\nDirServ=%s/Dades/\r\n' "$port" "$folder" >"$folder/Zivera300.ini"

# Started from elsewhere on a private display: the login window shows.
Xvfb -displayfd 5 -nolisten tcp -screen 0 1024x768x24 5>"$tmp/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 100); do # at most 20 s
  [ -s "$tmp/display" ] && break
  sleep 0.2
done
display=$(cat "$tmp/display")
[ -n "$display" ] || fail "Xvfb did not start"
mkdir -p "$tmp/run"
chmod 700 "$tmp/run"
# The closed port stands for the plain name "localhost" here, whatever runs on the standard port.
(cd "$tmp" && umask 007 && DISPLAY=":$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$tmp/run" \
  VUZEDA_TEST_LOCALHOST="localhost/$port" exec "$root/usr/lib/vuzeda/vuzeda" >"$tmp/program.log" 2>&1) &
program_pid=$!
shown=0
for _ in $(seq 1 150); do # at most 30 s
  if DISPLAY=":$display" xwininfo -root -tree 2>/dev/null | grep -q '"Acceso de usuarios"'; then shown=1; break; fi
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.2
done
[ $shown -eq 1 ] || { cat "$tmp/program.log" >&2; fail "the login window did not show"; }
[ -f "$folder/Zivera300.lng1" ] || fail "the program did not take its texts in its own folder"
cmp -s "$folder/Zivera300.lng1" "$root/usr/lib/vuzeda/Zivera300Cas.lng1" || fail "the active texts are not the shipped ones"
[ "$(stat -c %a "$folder/Zivera300.lng1")" = 660 ] || fail "the active texts are not the group's: $(stat -c %a "$folder/Zivera300.lng1")"
[ "$(shipped)" = "$before" ] || fail "the program changed its own files"
stop_program
program_pid=""

# Someone outside the group, started from the menu, sees why in a window.
chmod 755 "$tmp"
mkdir -p "$tmp/run-nobody"
chown 65534:65534 "$tmp/run-nobody"
chmod 700 "$tmp/run-nobody"
(cd / && exec setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/nonexistent DISPLAY=":$display" \
  QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$tmp/run-nobody" "$root/usr/lib/vuzeda/vuzeda" >"$tmp/refused.log" 2>&1) &
program_pid=$!
shown=0
for _ in $(seq 1 150); do # at most 30 s
  if DISPLAY=":$display" xwininfo -root -tree 2>/dev/null | grep -q '"Error"'; then shown=1; break; fi
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.2
done
[ $shown -eq 1 ] || { cat "$tmp/refused.log" >&2; fail "no window told the user outside the group"; }
grep -q "adduser nobody $(id -gn)" "$tmp/refused.log" || fail "the refusal does not say what to do: $(cat "$tmp/refused.log")"
echo "1 passed, 0 failed"
