#!/bin/sh
# Nautilus script: hands the selected files and folders to Vantrell File Eraser, which writes
# them to its list file and starts the unattended run. Nautilus runs scripts in the folder of
# the selection and passes the selected names as arguments; relative names are resolved there.
exec "@VANTRELL_EXE@" --write-explorer-list "$@"
