#!/bin/sh
# The program lives in its shared writable folder, which the package keeps up to date: it
# finds its settings and data beside its own executable.
folder=/var/lib/vuzeda/program
if [ ! -w "$folder" ] || [ ! -x "$folder/vuzeda" ]; then
  user=$(id -un)
  echo "vuzeda: $user may not write in $folder; an administrator adds the user to the group vuzeda (sudo adduser $user vuzeda) and the user logs in again" >&2
  exit 1
fi
# What one desktop user writes there, the others of the group may change too.
umask 002
exec "$folder/vuzeda" "$@"
