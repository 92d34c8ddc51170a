#!/usr/bin/env bash
# scripts/with-wine.sh stops with an error on standard error, and runs
# nothing, when its X server does not come up: a command that went on
# without a display would pass whatever needs none. A stand-in Xvfb first in
# the search path plays the X server that fails.
#   wine_wrapper_test.sh SCR FIXTURE_DIR
# It uses the end-to-end drivers' helpers (a work folder, fail, finish),
# which take the saver and the fixtures as every driver does.
source "$(dirname "$0")/../wine/e2e/e2e_lib.sh"
# It starts no saver and runs beside the tests that do, in the same prefix:
# theirs are left alone.
trap 'rm -rf "$Work"' EXIT

Wrapper=$(cd "$(dirname "$0")/../.." && pwd)/scripts/with-wine.sh

# A display number with no X server behind it.
free=900
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do
    free=$((free + 1))
done

# name | the stand-in Xvfb's body (fd 3 is where Xvfb reports its display) |
# what the wrapper must say
Cases=(
    "the X server ends at once|echo 'Fatal server error: no screens' >&2; exit 1|ended without reporting a display"
    "the X server reports a display where none answers|echo $free >&3; exec sleep 60|does not answer"
)

# Three tries of the X server's answer show the wrapper giving up as well as
# the default hundred, which take ten seconds.
for k in "${!Cases[@]}"; do
    IFS='|' read -r name body message <<<"${Cases[$k]}"
    mkdir -p "$Work/bin$k"
    printf '#!/usr/bin/env bash\n%s\n' "$body" >"$Work/bin$k/Xvfb"
    chmod +x "$Work/bin$k/Xvfb"
    status=0
    PATH="$Work/bin$k:$PATH" QUILLMOOR_X_ANSWER_TRIES=3 bash "$Wrapper" "$Work/prefix$k" touch "$Work/ran$k" \
        >"$Work/out$k" 2>"$Work/err$k" || status=$?
    expect "$name: the wrapper ended with 0" [ "$status" -ne 0 ]
    grep -q "$message" "$Work/err$k" ||
        fail "$name: no '$message' on standard error; it said: $(tr '\n' ';' <"$Work/err$k")"
    [ ! -e "$Work/ran$k" ] || fail "$name: the command ran all the same"
done
finish
