#!/bin/sh
# The program's own files stay in /usr/lib/vuzeda, which only root changes; what it writes
# (settings, active language and help, Dades/, Backup/, Temp/) goes to the shared program
# folder of the group vuzeda. A user outside the group is told so by the program itself.
VUZEDA_PROGRAM_FOLDER=/var/lib/vuzeda/program
export VUZEDA_PROGRAM_FOLDER
# What one desktop user writes there, the others of the group may change too; nobody else
# reads it.
umask 007
exec /usr/lib/vuzeda/vuzeda "$@"
