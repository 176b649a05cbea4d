#!/usr/bin/env bash
# The office server command against private servers in a temporary folder (no apt, no system
# service): the account, a database moved there with its data or made new, a second run that
# changes nothing, its refusals, and two desktops working on what it set up with wire
# encryption required on their side as well.
#   office_server.sh SCRIPTS_DIR PROGRAM_DIR TWO_DESKTOP_TEST
set -euo pipefail
scripts=$1
program=$2
desktops=$3
tmp=$(mktemp -d)
servers=()
cleanup() {
  for s in "${servers[@]}"; do "$scripts/fbserver" stop "$s" >/dev/null 2>&1 || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export VUZEDA_DB_TOOL=$program/vuzeda-db VUZEDA_ADMIN_PASSWORD=admin-de-prova
unset ISC_USER ISC_PASSWORD

# As Debian configures its server, the security database takes no remote attachments.
start_server() {
  "$scripts/fbserver" start "$1" >/dev/null
  servers+=("$1")
  printf '{\n  RemoteAccess = false\n}\n' >>"$1/databases.conf"
}
# The command as the administrator runs it, pointed at the private server in $1.
setup() {
  local dir=$1
  shift
  VUZEDA_OFFICE_TEST_DIR=$dir VUZEDA_OFFICE_TEST_FBSERVER=$scripts/fbserver \
    "$scripts/office-server" --bind 127.0.0.1 --port "$(cat "$dir/port")" --name 127.0.0.1 "$@"
}
# One value of a query, run as $2 with password $3 through the server.
query() {
  printf 'set heading off;\n%s\n' "$4" | ISC_USER=$2 ISC_PASSWORD=$3 isql-fb -q "$1" 2>&1 | tr -d ' ' | awk 'NF && !done { print; done = 1 }'
}
setting() { printf '%s\n' "$1" | sed -n "s/^$2=//p"; }

# An office that used one desktop so far: its embedded database, with data, moves to the server.
srv=$tmp/srv
start_server "$srv"
port=$(cat "$srv/port")
"$program/vuzeda-db" create "$tmp/old" >/dev/null
"$program/vuzeda-db" demo "$tmp/old/AGENDAMORVEL.GDB" >/dev/null
rows=$(query "$tmp/old/AGENDAMORVEL.GDB" SYSDBA "" 'select count(*) from "Diari";')
[ "$rows" -gt 0 ] || fail "no demo rows to move"

# A member of the program's group may add code to the desktop's file before it moves: a
# trigger that would run as SYSDBA in the command, and as anyone who connects later.
plant() {
  isql-fb -q -user SYSDBA "$1" <<'SQL' >/dev/null
create table "Rastre" (qui varchar(63));
commit;
set term ^;
create trigger plantat on connect as
begin
  in autonomous transaction do insert into "Rastre" values (current_user);
end^
set term ;^
commit;
SQL
}
# Rows of "Rastre", read with the database's own triggers off.
traces() {
  printf 'set heading off;\nselect count(*) from "Rastre";\n' \
    | ISC_USER=SYSDBA ISC_PASSWORD=${2:-} isql-fb -nodbtriggers -q "$1" 2>&1 | tr -d ' ' | awk 'NF { print; exit }'
}
"$program/vuzeda-db" create "$tmp/planted" >/dev/null
plant "$tmp/planted/AGENDAMORVEL.GDB"
[ "$(traces "$tmp/planted/AGENDAMORVEL.GDB")" = 0 ] || fail "the planted trigger ran while it was planted"
if err=$(setup "$srv" --move "$tmp/planted/AGENDAMORVEL.GDB" 2>&1); then fail "moved a database with a planted trigger"; fi
grep -q 'trigger PLANTAT' <<<"$err" || fail "the refusal does not name the trigger: $err"
grep -q -- '--allow-foreign-objects' <<<"$err" || fail "the refusal does not say how to move it anyway: $err"
[ -e "$tmp/planted/AGENDAMORVEL.GDB" ] || fail "the refused file was renamed"
[ ! -e "$srv/data/AGENDAMORVEL.GDB" ] || fail "a refused database reached the server"
[ "$(traces "$tmp/planted/AGENDAMORVEL.GDB")" = 0 ] || fail "the planted trigger ran in the command"

# The events' port is fixed, so a firewall can let it through; here one that is free now.
aux=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
out=$(setup "$srv" --account OFICINA --aux-port "$aux" --move "$tmp/old/AGENDAMORVEL.GDB") || fail "first run: $out"
password=$(setting "$out" ClauBD)
servidor=$(setting "$out" Servidor)
dirserv=$(setting "$out" DirServ)
[ ${#password} -ge 16 ] || fail "no random password printed: $out"
[ "$servidor" = "127.0.0.1/$port" ] || fail "Servidor: $servidor"
[ "$dirserv" = "$srv/data/" ] || fail "DirServ: $dirserv"
db="127.0.0.1/$port:${dirserv}AGENDAMORVEL.GDB"
grep -qx 'WireCrypt = Required' "$srv/firebird.conf" || fail "wire encryption not required"
grep -qx "RemoteAuxPort = $aux" "$srv/firebird.conf" || fail "events' port not fixed"
grep -qx 'RemoteBindAddress = 127.0.0.1' "$srv/firebird.conf" || fail "bind address not set"
[ "$(grep -c '^[[:space:]]*RemoteBindAddress' "$srv/firebird.conf")" = 1 ] || fail "two bind addresses"
# The server in effect refuses a client that will not encrypt.
mkdir "$tmp/plain"
echo 'WireCrypt = Disabled' >"$tmp/plain/firebird.conf"
ln -s "$srv/plugins" "$tmp/plain/plugins"
ln -s "$srv/firebird.msg" "$tmp/plain/firebird.msg"
refused=$(echo 'select 1 from rdb$database;' | FIREBIRD=$tmp/plain ISC_USER=OFICINA ISC_PASSWORD=$password \
  isql-fb -q "$db" 2>&1 || true)
grep -q 'Incompatible wire encryption' <<<"$refused" || fail "a client without encryption got in: $refused"
[ "$(query "$db" OFICINA "$password" 'select mon$owner from mon$database;')" = OFICINA ] \
  || fail "the database is not owned by the account"
# The program's restore through the server makes a database under a temporary name first.
[ "$(query "$db" SYSDBA "$(cat "$srv/sysdba_password")" \
  "select count(*) from sec\$db_creators where sec\$user = 'OFICINA' and sec\$user_type = 8;")" = 1 ] \
  || fail "the account may not create databases"
[ "$(query "$db" OFICINA "$password" 'select count(*) from "Diari";')" = "$rows" ] || fail "data not moved"
[ ! -e "$tmp/old/AGENDAMORVEL.GDB" ] && [ -e "$tmp/old/AGENDAMORVEL.GDB.moved-to-server" ] \
  || fail "the old file is still where desktops would use it"
[ "$(stat -c %a "$srv/data/AGENDAMORVEL.GDB")" = 660 ] || fail "database readable by others"
grep -qF "$(cat "$srv/sysdba_password")" <<<"$out" && fail "SYSDBA's password printed"

# The account creates databases in the data folder only (the program's restore makes one there).
outside=$(echo "create database '127.0.0.1/$port:$tmp/elsewhere.fdb';" \
  | ISC_USER=OFICINA ISC_PASSWORD=$password isql-fb -q 2>&1 || true)
[ ! -e "$tmp/elsewhere.fdb" ] || fail "the account created a database outside the data folder"
grep -qi 'access to database .* is not allowed\|not allowed by server configuration' <<<"$outside" \
  || fail "unexpected answer to a database outside the data folder: $outside"
# This computer's own clients read the same configuration: a diary kept in the package's data
# folder with the embedded engine still opens, and is written to.
mkdir -p "$srv/program" "$tmp/lock"
FIREBIRD=$srv FIREBIRD_LOCK=$tmp/lock "$program/vuzeda-db" create "$srv/program/Dades" >/dev/null \
  || fail "the embedded engine could not make a diary in the program's data folder"
FIREBIRD=$srv FIREBIRD_LOCK=$tmp/lock "$program/vuzeda-db" demo "$srv/program/Dades/AGENDAMORVEL.GDB" >/dev/null \
  || fail "the embedded engine could not fill the diary"
[ "$(FIREBIRD=$srv FIREBIRD_LOCK=$tmp/lock query "$srv/program/Dades/AGENDAMORVEL.GDB" SYSDBA "" 'select count(*) from "Diari";')" -gt 0 ] \
  || fail "the embedded diary holds nothing"

# A desktop keeps the password in its settings, beside what the data location window wrote.
mkdir "$tmp/desk"
cp "$program/vuzeda-db" "$tmp/desk/"
printf '[Directoris]\r\nServidor=%s\r\nDirServ=%s\r\n' "$servidor" "$dirserv" >"$tmp/desk/Zivera300.ini"
VUZEDA_DB_PASSWORD=$password "$tmp/desk/vuzeda-db" account-password --account OFICINA >/dev/null
for line in "Servidor=$servidor" "DirServ=$dirserv" "ClauBD=$password" "UsuariBD=OFICINA"; do
  grep -qx "$line"$'\r' "$tmp/desk/Zivera300.ini" || fail "desktop settings lack $line"
done

# Root never writes in a folder that others share (they could have planted a link there).
if [ "$(id -u)" -eq 0 ]; then
  mkdir "$tmp/shared"
  chmod 2770 "$tmp/shared"
  ln -s "$tmp/elsewhere.ini" "$tmp/shared/Zivera300.ini"
  if err=$(VUZEDA_PROGRAM_FOLDER=$tmp/shared VUZEDA_DB_PASSWORD=x "$program/vuzeda-db" account-password 2>&1); then
    fail "root wrote the settings in a shared folder"
  fi
  grep -q "not as root" <<<"$err" || fail "unclear refusal: $err"
  [ ! -e "$tmp/elsewhere.ini" ] || fail "root wrote through a planted link"
fi

# A second run changes nothing and prints no password.
conf=$(md5sum <"$srv/firebird.conf")
pid=$(cat "$srv/pid")
out2=$(setup "$srv" --account OFICINA --aux-port "$aux" --move "$tmp/old/AGENDAMORVEL.GDB") || fail "second run: $out2"
grep -q '^ClauBD=' <<<"$out2" && fail "second run printed a password"
grep -q 'may now create' <<<"$out2" && fail "second run granted again"
[ "$(md5sum <"$srv/firebird.conf")" = "$conf" ] || fail "second run changed the configuration"
[ "$(cat "$srv/pid")" = "$pid" ] || fail "second run restarted the server"
[ "$(query "$db" OFICINA "$password" 'select count(*) from "Diari";')" = "$rows" ] || fail "second run touched the data"

# The nightly backup the command scheduled: a systemd service and timer that systemd itself
# accepts, no cron entry beside them; each backup readable by root alone, verified by a restore
# under a temporary name that leaves nothing behind, the oldest ones removed, and it restores
# with the data.
units=$srv/systemd
[ -f "$units/vuzeda-server-backup.service" ] && [ -f "$units/vuzeda-server-backup.timer" ] || fail "no nightly backup scheduled"
[ ! -e "$srv/cron.d/vuzeda-server-backup" ] || fail "a cron entry beside the timer"
grep -qx "ExecStart=$scripts/server-backup" "$units/vuzeda-server-backup.service" || fail "the service runs something else"
grep -qx 'OnCalendar=\*-\*-\* 02:30:00' "$units/vuzeda-server-backup.timer" || fail "the timer is not nightly"
if command -v systemd-analyze >/dev/null; then
  verified=$(systemd-analyze verify "$units/vuzeda-server-backup.service" "$units/vuzeda-server-backup.timer" 2>&1) \
    || fail "the units do not verify: $verified"
else
  echo "SKIP: systemd-analyze is missing (scripts/deps installs systemd): the units were not verified" >&2
fi
# An earlier set-up's cron entry goes when the timer comes.
mkdir -p "$srv/cron.d"
printf '# Set by vuzeda-office-server: the old one.\n30 2 * * * root x\n' >"$srv/cron.d/vuzeda-server-backup"
out3=$(setup "$srv" --account OFICINA --aux-port "$aux" --move "$tmp/old/AGENDAMORVEL.GDB") || fail "third run: $out3"
[ ! -e "$srv/cron.d/vuzeda-server-backup" ] || fail "the old cron entry stayed beside the timer"
mkdir -p "$srv/backups"
for old in agenda-2026-01-01-023000.fbk agenda-2026-01-02-023000.fbk agenda-2026-01-03-023000.fbk; do
  echo old >"$srv/backups/$old"
done
echo mine >"$srv/backups/notes.txt"
data_before=$(ls -A "$srv/data")
made=$(VUZEDA_OFFICE_TEST_DIR=$srv "$scripts/server-backup" --keep 2) || fail "nightly backup: $made"
[ "$(stat -c %a "$made")" = 600 ] || fail "the backup is readable by others: $(stat -c %a "$made")"
[ "$(ls "$srv/backups")" = "agenda-2026-01-03-023000.fbk
$(basename "$made")
notes.txt" ] || fail "rotation left: $(ls "$srv/backups")"
[ "$(ls -A "$srv/data")" = "$data_before" ] || fail "the check left something in the data folder: $(ls -A "$srv/data")"
gbak -c "$made" "$tmp/from-backup.gdb" -user SYSDBA || fail "the nightly backup does not restore"
[ "$(query "$tmp/from-backup.gdb" SYSDBA "" 'select count(*) from "Diari";')" = "$rows" ] || fail "the nightly backup lacks data"
# The check refuses what does not restore as a diary, and leaves nothing behind either.
VUZEDA_OFFICE_TEST_DIR=$srv "$scripts/server-backup" --verify "$made" >/dev/null || fail "a good backup failed its check"
head -c 2000 "$made" >"$tmp/cut.fbk"
if err=$(VUZEDA_OFFICE_TEST_DIR=$srv "$scripts/server-backup" --verify "$tmp/cut.fbk" 2>&1); then fail "a cut backup passed its check"; fi
grep -q 'does not restore' <<<"$err" || fail "unclear failure: $err"
echo "create database '$tmp/notdiary.gdb' user SYSDBA; create table \"Usuaris\" (i integer); commit;" | isql-fb -q >/dev/null
gbak -b "$tmp/notdiary.gdb" "$tmp/notdiary.fbk" -user SYSDBA || fail "no backup of a foreign database"
if err=$(VUZEDA_OFFICE_TEST_DIR=$srv "$scripts/server-backup" --verify "$tmp/notdiary.fbk" 2>&1); then fail "a database without the diary passed its check"; fi
grep -q 'does not open as a diary' <<<"$err" || fail "unclear failure: $err"
[ "$(ls -A "$srv/data")" = "$data_before" ] || fail "a failed check left something in the data folder: $(ls -A "$srv/data")"
# A failed backup leaves nothing and removes nothing.
mkdir -p "$tmp/wrong/backups"
echo "$port" >"$tmp/wrong/port"
echo wrong >"$tmp/wrong/sysdba_password"
cp "$srv/backups"/agenda-* "$tmp/wrong/backups/"
listing=$(ls -A "$tmp/wrong/backups")
if err=$(VUZEDA_OFFICE_TEST_DIR=$tmp/wrong "$scripts/server-backup" --keep 1 2>&1); then fail "a refused backup succeeded"; fi
grep -q 'failed' <<<"$err" || fail "unclear failure: $err"
[ "$(ls -A "$tmp/wrong/backups")" = "$listing" ] || fail "a failed backup changed the folder: $(ls -A "$tmp/wrong/backups")"

# Refusals: nothing to move, another database to move over the server's one, not root.
"$program/vuzeda-db" create "$tmp/other" >/dev/null
if err=$(setup "$srv" --account OFICINA --move "$tmp/missing.gdb" 2>&1); then fail "moved a missing file"; fi
grep -q "missing.gdb is missing" <<<"$err" || fail "unclear refusal: $err"
if err=$(setup "$srv" --account OFICINA --move "$tmp/other/AGENDAMORVEL.GDB" 2>&1); then fail "moved over the server's database"; fi
grep -q "left as it is" <<<"$err" || fail "unclear refusal: $err"
[ -e "$tmp/other/AGENDAMORVEL.GDB" ] || fail "refused move lost the file"
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  as_user=()
fi
if err=$("${as_user[@]}" "$scripts/office-server" 2>&1); then fail "ran without root"; fi
grep -q "run it as root" <<<"$err" || fail "unclear refusal: $err"

# Two desktops on what it set up, their client requiring encryption too (the client reads
# the firebird.conf of $FIREBIRD, which the command set to WireCrypt = Required).
FIREBIRD=$srv VUZEDA_OFFICE_SERVER=$servidor VUZEDA_OFFICE_DIRSERV=$dirserv VUZEDA_OFFICE_ACCOUNT=OFICINA \
  VUZEDA_OFFICE_PASSWORD=$password QT_QPA_PLATFORM=offscreen "$desktops" >"$tmp/desktops.log" 2>&1 \
  || { cat "$tmp/desktops.log" >&2; fail "two desktops on the office server"; }

# Moved as it is when the administrator says so: its trigger never ran in the command.
allowed=$tmp/allowed
start_server "$allowed"
out=$(setup "$allowed" --move "$tmp/planted/AGENDAMORVEL.GDB" --allow-foreign-objects) || fail "allowed move: $out"
grep -q 'Warning: moved with .*trigger PLANTAT' <<<"$out" || fail "the allowed move does not warn: $out"
[ "$(traces "127.0.0.1/$(cat "$allowed/port"):$allowed/data/AGENDAMORVEL.GDB" "$(cat "$allowed/sysdba_password")")" = 0 ] \
  || fail "the planted trigger ran in the command"
"$scripts/fbserver" stop "$allowed" >/dev/null

# A new office: the database is made there, and the program's account, which the server knew
# with the well-known default password, gets a random one.
new=$tmp/new
start_server "$new"
out=$(setup "$new") || fail "new database: $out"
password=$(setting "$out" ClauBD)
[ ${#password} -ge 16 ] || fail "default password kept: $out"
db="127.0.0.1/$(cat "$new/port"):$new/data/AGENDAMORVEL.GDB"
[ "$(query "$db" MORVEL "$password" 'select mon$owner from mon$database;')" = MORVEL ] || fail "new database owner"
[ "$(query "$db" MORVEL "$password" 'select "Nom" from "Usuaris";')" = admin ] || fail "no administrator"
refused=$(echo 'select 1 from rdb$database;' | ISC_USER=MORVEL ISC_PASSWORD=35 isql-fb -q "$db" 2>&1 || true)
grep -q 'password are not defined' <<<"$refused" || fail "the default password still opens the account"
echo "1 passed, 0 failed"
