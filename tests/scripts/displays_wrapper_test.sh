#!/usr/bin/env bash
# scripts/with-displays.sh stops with an error on standard error that names
# the step, and runs nothing, when the X server of its monitors does not come
# up (a two-monitor row that went on with the one screen it had would pass on
# one monitor) or a setting cannot be written. Stand-ins first in the search
# path play the X server and the Wine that fail.
#   displays_wrapper_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/../wine/e2e/e2e_lib.sh"
# It starts no saver and runs beside the tests that do, in the same prefix,
# which the wrapper leaves alone when its X server fails: theirs are left
# alone too.
trap 'rm -rf "$Work"' EXIT

# name | the stand-in's name | its body | the wrapper's arguments | lines it
# must say | the call the stand-in must be given (fd 3 is where the X server
# reports its display)
Cases=(
    "the X server of the monitors fails|Xephyr|echo \"Fatal server error: no screens\" >&2; exit 1|--monitors 800x600 640x480|with-displays.sh: error: stopped before the command, at the X server of 800x600 640x480 (Xephyr): it did not start;  Xephyr: Fatal server error: no screens|Xephyr -displayfd 3 +xinerama -screen 800x600 -screen 640x480 -nolisten tcp -noreset"
    "Wine's registry cannot be written|wine|echo \"wine: could not load kernel32.dll\" >&2; exit 5|--dpi 120|with-displays.sh: error: stopped before the command, at line ;(status 5): wine reg add |wine reg add HKCU\\Control Panel\\Desktop /v LogPixels /t REG_DWORD /d 120 /f"
)
for k in "${!Cases[@]}"; do
    IFS='|' read -r name program body arguments said call <<<"${Cases[$k]}"
    mkdir -p "$Work/bin$k"
    printf '#!/usr/bin/env bash\necho "$(basename "$0") $*" >>"%s"\n%s\n' "$Work/calls$k" "$body" >"$Work/bin$k/$program"
    chmod +x "$Work/bin$k/$program"
    read -r option value <<<"$arguments"
    status=0
    PATH="$Work/bin$k:$PATH" bash "$(dirname "$0")/../../scripts/with-displays.sh" \
        "$option" "$value" touch "$Work/ran$k" >"$Work/out$k" 2>"$Work/err$k" || status=$?
    expect "$name: the wrapper ended with 0" [ "$status" -ne 0 ]
    IFS=';' read -r -a lines <<<"$said"
    for line in "${lines[@]}"; do
        grep -qF -- "$line" "$Work/err$k" || fail "$name: no '$line'; it said: $(tr '\n' ';' <"$Work/err$k")"
    done
    [ ! -e "$Work/ran$k" ] || fail "$name: the command ran all the same"
    expect_eq "$name: the call of $program" "$call" "$(head -n1 "$Work/calls$k" 2>/dev/null)"
done
finish
