#!/usr/bin/env bash
# scripts/with-wine.sh stops with an error on standard error, and runs
# nothing, when a step before its command fails: its X server does not come
# up (a command that went on without a display would pass whatever needs
# none), wineboot cannot make the prefix, a Wine program fails on its way,
# or wine is another Wine than the one asked for.
# Each message is marked and names the step, and passes on what the failed
# program said. Stand-ins first in the search path play the programs that
# fail; the other Wine programs are stand-ins that answer as Wine 8.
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

# Every stand-in Wine program answers as Wine 8 does and starts nothing,
# unless the row stands in for it otherwise.
stand_in() {  # stand_in FOLDER PROGRAM BODY
    printf '#!/usr/bin/env bash\n%s\n' "$3" >"$1/$2"
    chmod +x "$1/$2"
}

# name | the program stood in for | its body (for Xvfb, fd 3 is where it
# reports its display) | the line the wrapper must say | another it must say,
# or a line it must pass on
Mark="with-wine.sh: error: stopped before the command, at"
Cases=(
    "the X server ends at once|Xvfb|echo 'Fatal server error: no screens' >&2; exit 1|$Mark the X server (Xvfb): it did not start: it ended without reporting a display|  Xvfb: Fatal server error: no screens"
    "the X server reports a display where none answers|Xvfb|echo $free >&3; exec sleep 60|$Mark the X server (Xvfb): it does not answer on display :$free|"
    "wineboot cannot make the prefix|wineboot|echo 'wine: could not load kernel32.dll, status c0000135' >&2; exit 1|$Mark wineboot: it could not make the prefix $Work/prefix2 (wine-8.0 (a stand-in))|  wineboot: wine: could not load kernel32.dll, status c0000135"
    "Wine's server does not end after wineboot|wineserver|case \$1 in -w) exit 3 ;; esac|$Mark wineserver -w: Wine's server did not end after wineboot made the prefix|"
    "a Wine program fails later on its way|wineserver|case \$1 in -p) exit 4 ;; esac|$Mark line |(status 4): wineserver -p"
    "wine is another Wine|wine|case \$1 in --version) echo 'wine-10.0 (a stand-in)' ;; esac|$Mark the Wine choice: QUILLMOOR_WINE=8 asks for Wine 8, but wine says 'wine-10.0 (a stand-in)'|"
    "the X server reports no display|Xvfb|exec sleep 60|$Mark the X server (Xvfb): it did not start: it reported no display within 10 s|"
)

# Three tries of the X server's answer show the wrapper giving up as well as
# the default hundred, which take ten seconds.
for k in "${!Cases[@]}"; do
    IFS='|' read -r name program body message passed <<<"${Cases[$k]}"
    mkdir -p "$Work/bin$k"
    stand_in "$Work/bin$k" wine '[ "$1" != --version ] || echo "wine-8.0 (a stand-in)"'
    stand_in "$Work/bin$k" wineboot 'exit 0'
    stand_in "$Work/bin$k" wineserver 'exit 0'
    stand_in "$Work/bin$k" "$program" "$body"
    status=0
    PATH="$Work/bin$k:$PATH" QUILLMOOR_WINE=8 QUILLMOOR_X_ANSWER_TRIES=3 bash "$Wrapper" "$Work/prefix$k" touch "$Work/ran$k" \
        >"$Work/out$k" 2>"$Work/err$k" || status=$?
    expect "$name: the wrapper ended with 0" [ "$status" -ne 0 ]
    for line in "$message" "$passed"; do
        [ -z "$line" ] || grep -qF -- "$line" "$Work/err$k" ||
            fail "$name: no '$line' on standard error; it said: $(tr '\n' ';' <"$Work/err$k")"
    done
    [ ! -e "$Work/ran$k" ] || fail "$name: the command ran all the same"
done
finish
