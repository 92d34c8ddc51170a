#!/usr/bin/env bash
# The shipped saver must run on a bare Windows: a 32-bit GUI program that
# imports nothing but the system's own DLLs.
#   check_imports.sh OBJDUMP SAVER
set -euo pipefail
objdump=$1
saver=$2

headers=$("$objdump" -p "$saver")
status=0

if ! grep -Eq '^Magic[[:space:]]+010b' <<<"$headers"; then
    echo "$saver: not a 32-bit (PE32) image" >&2
    status=1
fi
if ! grep -Eq '^Subsystem[[:space:]]+00000002' <<<"$headers"; then
    echo "$saver: not a Windows GUI program:" >&2
    grep -E '^Subsystem' <<<"$headers" >&2 || true
    status=1
fi

# Every DLL here ships with Windows itself; msvcrt.dll is the system's C
# runtime, which MinGW links against.
allowed='^(kernel32|user32|gdi32|advapi32|msvcrt)\.dll$'
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
if [ -z "$dlls" ]; then
    echo "$saver: no import table found" >&2
    status=1
fi
while IFS= read -r dll; do
    [ -n "$dll" ] || continue
    if ! tr '[:upper:]' '[:lower:]' <<<"$dll" | grep -Eq "$allowed"; then
        echo "$saver: imports $dll, which is not one of the system DLLs the saver may use" >&2
        status=1
    fi
done <<<"$dlls"

if [ "$status" -eq 0 ]; then
    echo "$saver: PE32, Windows GUI, imports:" $dlls
fi
exit "$status"
