#!/usr/bin/env bash
# The end-to-end library's own guards, each seen refusing what it is there
# to refuse, with its one message: small drivers that fail where nothing
# expects it (in a $(...) too), call an unknown command (in a condition too),
# check nothing, never start the saver or start a file that is not it, or end
# before finish; and the frame matcher given stills that are one pixel off,
# show an index in two colours, lie one step outside its nearness, or are
# read through areas and maps it must not take; a saver that stops drawing,
# and a process that ends before its window comes. Beside each, the driver or
# still that must pass, so that a guard that refuses everything shows too.
#   driver_guards_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/../wine/e2e/e2e_lib.sh"
# It starts no saver and runs beside the tests that do: theirs are left alone.
trap 'rm -rf "$Work"' EXIT

# The drivers run from a folder that stands for the end-to-end folder (the
# library there, and the scripts beside it as the library finds them), or
# from another, where a script borrows the library and starts no saver. Each
# has a prefix of its own with nothing in it, so that the savers a driver of
# the end-to-end folder ends as it exits are none of the other tests'.
Root=$(cd "$(dirname "$0")/../.." && pwd)
Drivers=$Work/tree/tests/wine/e2e
mkdir -p "$Drivers" "$Work/elsewhere"
ln -s "$Root/tests/wine/e2e/e2e_lib.sh" "$Drivers/e2e_lib.sh"
ln -s "$Root/scripts" "$Work/tree/scripts"
cp "$Scr" "$Work/copy.scr"
cp "$Scr" "$Work/other.scr"
printf '\0' >>"$Work/other.scr"

# name | where the driver is | its body, one line (line 2 of the driver) |
# its status | the FAIL lines it must print, if any, ";" between them (an
# unknown command that is no condition fails twice: it is unknown, and it
# ended with 127)
Started='note_saver_start "$Scr"'
Checked='expect_eq "a check" 1 1'
Cases=(
    "a driver that does its job|e2e|$Started; $Checked; finish|0|"
    "a command that fails where nothing expects it|e2e|$Started; $Checked; false; finish|1|FAIL: driver.sh, line 2: 'false' ended with status 1"
    "a failure inside a \$(...)|e2e|$Started; $Checked; words=\$(echo one; false); finish|1|FAIL: driver.sh, line 2: 'false' ended with status 1"
    "failures written as expected|e2e|$Started; $Checked; if false; then :; fi; false && :; finish|0|"
    "an unknown command|e2e|$Started; $Checked; no_such_command_here; finish|1|FAIL: unknown command: no_such_command_here;FAIL: driver.sh, line 2: 'no_such_command_here' ended with status 127"
    "an unknown command in a condition|e2e|$Started; $Checked; if no_such_command_here; then :; fi; finish|1|FAIL: unknown command: no_such_command_here"
    "a driver that checks nothing|e2e|$Started; finish|1|FAIL: the driver checked nothing"
    "a driver that never starts the saver|e2e|$Checked; finish|1|FAIL: the driver never started the saver $Scr, nor a copy of it"
    "a driver that starts a copy of the saver|e2e|note_saver_start wine \"\$(windows_path $Work/copy.scr)\"; $Checked; finish|0|"
    "a driver that starts a file one byte longer|e2e|note_saver_start wine $Work/other.scr; $Checked; finish|1|FAIL: the driver never started the saver $Scr, nor a copy of it"
    "a script elsewhere that starts no saver|elsewhere|$Checked; finish|0|"
    "a driver that ends before finish|e2e|$Started; $Checked; exit 0|1|FAIL: the driver ended without reaching finish"
)
for k in "${!Cases[@]}"; do
    IFS='|' read -r name where body status message <<<"${Cases[$k]}"
    folder=$Drivers
    [ "$where" = e2e ] || folder=$Work/elsewhere
    printf 'source "%s/e2e_lib.sh" "$1" "$2"\n%s\n' "$Drivers" "$body" >"$folder/driver.sh"
    ended=0
    WINEPREFIX=$Work/prefix$k bash "$folder/driver.sh" "$Scr" "$Fixtures" >"$Work/out$k" 2>&1 </dev/null || ended=$?
    said=$(tr '\n' ';' <"$Work/out$k")
    expect_eq "$name: status ($said)" "$status" "$ended"
    expect_eq "$name: its FAIL lines" "$message" "$(grep '^FAIL: ' "$Work/out$k" | paste -sd ';' || true)"
    rm -f "$folder/driver.sh"
done

# The checks that a saver still draws and the wait for its window, given a
# saver that has stopped and a process that ends before any window comes: a
# driver of the end-to-end folder, on the run's screen and in its prefix.
cat >"$Drivers/driver.sh" <<'DRIVER'
source "$(dirname "$0")/e2e_lib.sh" "$1" "$2"
start_bg "$Work/gone.log" bash -c 'exit 3'
expect_full_screen_window "a process that ends first" "$LastPid" || true
rest_pointer 500 400
start_bg "$Work/saver.log" wine "$Scr" /s
saver=$LastPid
expect_full_screen_window "/s" "$saver"
expect_still_drawing "while it draws" "$saver" "Screen Saver"
kill -STOP "$(saver_pids | sed -n 1p)"
expect_still_drawing "stopped" "$saver" "Screen Saver" || true
kill -CONT "$(saver_pids | sed -n 1p)"
end_with_key "$saver"
expect_eq "exit code after a key press" 0 "$ExitStatus"
finish
DRIVER
ended=0
bash "$Drivers/driver.sh" "$Scr" "$Fixtures" >"$Work/saver.out" 2>&1 </dev/null || ended=$?
expect_eq "a stopped saver: status ($(tr '\n' ';' <"$Work/saver.out"))" 1 "$ended"
expect_eq "a stopped saver: its FAIL lines" \
    "FAIL: a process that ends first: ended with 3 before its window appeared;FAIL: stopped: the picture in the window stands still" \
    "$(grep '^FAIL: ' "$Work/saver.out" | paste -sd ';' || true)"

# The frame matcher's stills: frame 40 of the engine at 64 x 48, as the
# matcher itself draws it in the ramp's colours, then changed one way each.
Still=$Work/still.rgb
match() {  # match ARGUMENTS...: frame_match's status and what it printed, on one line
    local out status=0
    out=$(wine "$Fixtures/frame_match.exe" "$@" </dev/null 2>&1 | tr -d '\r') || status=$?
    echo "$status: $out"
}
wine "$Fixtures/frame_match.exe" --draw 64 48 "$(windows_path "$Still")" 40 </dev/null >/dev/null 2>&1 ||
    fail "frame_match could not draw its still"
# A copy of the still with each byte at OFFSET (a pixel's red, green or blue),
# or every red byte when OFFSET is "red", moved by DELTA, away from the ends.
changed_still() {  # changed_still OUT OFFSET DELTA
    python3 - "$Still" "$@" <<'EOF'
import sys
still, out, offset, delta = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
data = bytearray(open(still, "rb").read())
for k in (range(0, len(data), 3) if offset == "red" else [int(offset)]):
    data[k] = data[k] + delta if data[k] + delta <= 255 else data[k] - delta
open(out, "wb").write(data)
EOF
}
# The pixel at (1, 1) is none of the samples the matcher tries first.
changed_still "$Work/pixel.rgb" $(((48 + 1) * 3)) 1
changed_still "$Work/red3.rgb" red 3
printf '0 0 0 0\nnot a map line\n' >"$Work/damaged.map"
win() { windows_path "$1"; }
# name | frame_match's arguments | its status and what it prints
Stills=(
    "the still itself|64 48 $(win "$Still") 60|0: frame 40"
    "one pixel one step off|64 48 $(win "$Work/pixel.rgb") 60|1: no frame of the first 60 matches; 1 pixels off the ramp; frame 40 matched the samples but differs in 1 pixels"
    "the still read in its own areas|64 48 $(win "$Still") 60 0 0 32 48 32 0 64 48|0: frame 40"
    "an area past the still's edge|64 48 $(win "$Still") 60 0 0 65 48|2: the areas are not rectangles L T R B inside the 64 x 48 screenshot"
    "an empty area|64 48 $(win "$Still") 60 10 10 10 20|2: the areas are not rectangles L T R B inside the 64 x 48 screenshot"
    "learnt, one pixel one step off|--learn $(win "$Work/pixel.map") 64 48 $(win "$Work/pixel.rgb") 60|1: no frame of the first 60 shows each index in one colour"
    "learnt within 3 of the ramp|--learn $(win "$Work/near3.map") --near 3 64 48 $(win "$Work/red3.rgb") 60|0: frame 40"
    "learnt within 2 of the ramp, 3 off|--learn $(win "$Work/near2.map") --near 2 64 48 $(win "$Work/red3.rgb") 60|1: no frame of the first 60 shows each index in one colour within 2 of the ramp's"
    "through a damaged map|--through $(win "$Work/damaged.map") 64 48 $(win "$Still") 60|2: cannot read the colour map $(win "$Work/damaged.map")"
)
for entry in "${Stills[@]}"; do
    IFS='|' read -r name arguments expected <<<"$entry"
    # shellcheck disable=SC2086 # the arguments, one word each
    expect_eq "$name: frame_match's status and what it said" "$expected" "$(match $arguments)"
done
finish
