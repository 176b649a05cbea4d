#!/usr/bin/env bash
# The run command installs each build into the user's program folder: what the program wrote
# there survives a new build and a removed build folder, and an older set-up that kept its data
# in the build folder brings it along.
set -euo pipefail
install=$1
program=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# An older set-up: the program folder in the build folder, with its database and settings.
cp -a "$program" "$tmp/build1"
mkdir -p "$tmp/build1/Dades"
echo database > "$tmp/build1/Dades/AGENDAMORVEL.GDB"
printf '[Directoris]\r\nServidor=localhost\r\nDirServ=%s/Dades/\r\n' "$tmp/build1" > "$tmp/build1/Zivera300.ini"

"$install" "$tmp/build1" "$tmp/home"
[ "$(cat "$tmp/home/Dades/AGENDAMORVEL.GDB")" = database ] || fail "database not brought along"
grep -q "^DirServ=$tmp/home/Dades/"$'\r'"\$" "$tmp/home/Zivera300.ini" || fail "settings still name the build folder"
grep -q "^Exec=\"$tmp/home/vuzeda\"\$" "$tmp/home/vuzeda.desktop" || fail "menu entry names another folder"
cmp -s "$program/vuzeda" "$tmp/home/vuzeda" || fail "program not installed"

# What the program writes from now on; then the build folder goes and a new build comes.
echo "notes" > "$tmp/home/Dades/Diari.Cds"
printf '[Directoris]\r\nServidor=oficina\r\n' > "$tmp/home/Zivera300.ini"
# The user chose Catalan with an older build: its file lacks what was added since.
head -n 20 "$program/Zivera300Cat.lng1" > "$tmp/home/Zivera300.lng1"
mkdir -p "$tmp/home/Backup" && echo copy > "$tmp/home/Backup/Agenda_1_1_2026.csa"
rm -rf "$tmp/build1"
cp -a "$program" "$tmp/build2"
echo "new build" > "$tmp/build2/Alarma.wav"
"$install" "$tmp/build2" "$tmp/home"

[ "$(cat "$tmp/home/Dades/AGENDAMORVEL.GDB")" = database ] || fail "database replaced"
[ "$(cat "$tmp/home/Dades/Diari.Cds")" = notes ] || fail "local table replaced"
grep -q "^Servidor=oficina" "$tmp/home/Zivera300.ini" || fail "settings replaced"
cmp -s "$tmp/home/Zivera300.lng1" "$program/Zivera300Cat.lng1" || fail "chosen language not refreshed in Catalan"
[ -f "$tmp/home/Backup/Agenda_1_1_2026.csa" ] || fail "backup removed"
[ "$(cat "$tmp/home/Alarma.wav")" = "new build" ] || fail "shipped file not updated"
ls "$tmp/home" | grep -q '\.part$' && fail "partial file left"
echo "1 passed, 0 failed"
