#!/usr/bin/env bash
# The package's maintainer scripts in a temporary root (DPKG_ROOT), with the shared program
# folder given to a group whose member plants links and names in it, as any member can: an
# install, a reinstall over the planted names and a purge change nothing outside the folder.
#   maintainer_scripts.sh DEB
set -euo pipefail
deb=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "root is needed to run the maintainer scripts; skipped"; exit 77; }
[ -f "$deb" ] || fail "$deb is missing: scripts/package builds it"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The member: nobody, in the group nogroup, which the folder is given to here.
chmod 755 "$tmp"
member=(setpriv --reuid=65534 --regid=65534 --clear-groups)
root=$tmp/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$tmp/control"
maint() {
  local script=$1
  shift
  DPKG_ROOT=$root VUZEDA_PACKAGE_GROUP=nogroup DPKG_MAINTSCRIPT_PACKAGE=vuzeda \
    DPKG_MAINTSCRIPT_NAME=$script sh "$tmp/control/$script" "$@"
}
folder=$root/var/lib/vuzeda/program

# What root must never change: files and folders of root's, as /etc or /usr/local/bin are.
outside=$tmp/outside
mkdir -p "$outside/dir1" "$outside/dir2" "$outside/dir3"
for f in file1 file2 file3 file4 file5 file6; do echo "root's own $f" >"$outside/$f"; done
chmod 755 "$outside" "$outside"/dir*
chmod 644 "$outside"/file*
snapshot() {
  (cd "$outside" && find . -printf '%p %u %g %m %s %l\n' | sort && find . -type f -exec md5sum {} + | sort)
}
before=$(snapshot)

maint postinst configure
[ "$(stat -c '%U %G %a' "$folder")" = "root nogroup 2770" ] || fail "folder is $(stat -c '%U %G %a' "$folder")"
for d in Dades Backup Temp; do
  [ "$(stat -c '%G %a' "$folder/$d")" = "nogroup 2770" ] || fail "$d is $(stat -c '%G %a' "$folder/$d")"
done
[ -z "$(find "$folder" -type f)" ] || fail "root wrote files in the shared folder: $(find "$folder" -type f)"

# Earlier versions' copies of the program's files, left there by root, and the settings and
# active language that root once wrote: the copies go, the rest is handed to the group.
echo old >"$folder/vuzeda"
echo old >"$folder/vuzeda.desktop"
printf '[Directoris]\r\nClauBD=x\r\n' >"$folder/Zivera300.ini"
chmod 644 "$folder/Zivera300.ini"
maint postinst configure
[ ! -e "$folder/vuzeda" ] && [ ! -e "$folder/vuzeda.desktop" ] || fail "old program copies stayed"
[ "$(stat -c '%U %G %a' "$folder/Zivera300.ini")" = "root nogroup 660" ] \
  || fail "settings left as $(stat -c '%U %G %a' "$folder/Zivera300.ini")"
grep -q ClauBD=x "$folder/Zivera300.ini" || fail "settings lost"
rm "$folder/Zivera300.ini"

# A member plants links where root used to write or change modes.
"${member[@]}" sh -e -c '
  cd "$1"
  rmdir Temp Backup
  ln -sfn "$2/dir1" Temp
  ln -sfn "$2/dir2" Backup
  mv Dades Dades.mine
  ln -sfn "$2/dir3" Dades
  ln -sfn "$2/file1" vuzeda.png.part
  ln -sfn "$2/file2" Zivera300.lng1
  ln -sfn "$2/file3" Zivera300.ini
  ln -sfn "$2/file4" vuzeda
  ln -sfn "$2/file5" Zivera300.qch
' sh "$folder" "$outside"
# A hard link to a file of root's, as a member can make where protected_hardlinks is off.
ln "$outside/file6" "$folder/Zivera300.chm"
maint postinst configure
[ "$(snapshot)" = "$before" ] || { diff <(echo "$before") <(snapshot) >&2 || true; fail "a reinstall changed something outside the folder"; }
[ "$(stat -c '%U %G %a' "$folder")" = "root nogroup 2770" ] || fail "folder is $(stat -c '%U %G %a' "$folder")"
[ ! -e "$folder/vuzeda" ] && [ ! -L "$folder/vuzeda" ] || fail "the planted link in the program's old name stayed"

# A folder that is not root's is refused, whatever it points to.
mv "$folder" "$tmp/program.saved"
ln -s "$outside/dir1" "$folder"
if maint postinst configure 2>"$tmp/err"; then fail "a linked program folder was accepted"; fi
grep -q "not a folder owned by root" "$tmp/err" || fail "unclear refusal: $(cat "$tmp/err")"
rm "$folder"
mv "$tmp/program.saved" "$folder"

maint postrm purge
[ ! -e "$folder" ] || fail "purge left the folder"
[ "$(snapshot)" = "$before" ] || fail "purge changed something outside the folder"
echo "1 passed, 0 failed"
