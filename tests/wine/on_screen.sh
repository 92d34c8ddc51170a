#!/usr/bin/env bash
# Runs a test program on an X screen of the given depth, with an X server and
# a prefix of its own beside the run's:
#   on_screen.sh DEPTH PROGRAM
# The program reads the depth back from QUILLMOOR_SCREEN, as the wrapper
# started the X server with it.
set -u -o pipefail
export QUILLMOOR_SCREEN=640x480x$1
exec bash "$(dirname "$0")/../../scripts/with-wine.sh" "${WINEPREFIX:?run under scripts/with-wine.sh}_depth$1" \
    wine "$2"
