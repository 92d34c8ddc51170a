#!/usr/bin/env bash
# scripts/with-displays.sh stops with an error on standard error, and runs
# nothing, when the X server of its monitors does not come up: a two-monitor
# row that went on with the one screen it had would pass on one monitor. A
# stand-in Xephyr first in the search path plays the X server that fails.
#   displays_wrapper_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/../wine/e2e/e2e_lib.sh"
# It starts no saver and runs beside the tests that do, in the same prefix,
# which the wrapper leaves alone when its X server fails: theirs are left
# alone too.
trap 'rm -rf "$Work"' EXIT

mkdir "$Work/bin"
printf '#!/usr/bin/env bash\necho "Fatal server error: no screens" >&2\nexit 1\n' >"$Work/bin/Xephyr"
chmod +x "$Work/bin/Xephyr"
status=0
PATH="$Work/bin:$PATH" bash "$(dirname "$0")/../../scripts/with-displays.sh" \
    --monitors "800x600 640x480" touch "$Work/ran" >"$Work/out" 2>"$Work/err" || status=$?
expect "the wrapper ended with 0" [ "$status" -ne 0 ]
grep -qF "the X server of 800x600 640x480 (Xephyr) did not start" "$Work/err" ||
    fail "no word that the X server did not start; it said: $(tr '\n' ';' <"$Work/err")"
grep -qF "Xephyr: Fatal server error: no screens" "$Work/err" ||
    fail "the X server's own words were not passed on; it said: $(tr '\n' ';' <"$Work/err")"
[ ! -e "$Work/ran" ] || fail "the command ran all the same"
finish
