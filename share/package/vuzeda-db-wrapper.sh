#!/bin/sh
# vuzeda-db of the package: its schema comes from /usr/lib/vuzeda, the settings it stores
# (account-password) go to the shared program folder.
VUZEDA_PROGRAM_FOLDER=/var/lib/vuzeda/program
export VUZEDA_PROGRAM_FOLDER
umask 007
exec /usr/lib/vuzeda/vuzeda-db "$@"
