# Shared by the end-to-end drivers: they run the real quillmoor.scr under the
# Wine prefix and X server of scripts/with-wine.sh and judge it from outside.
#   source e2e_lib.sh SCR FIXTURE_DIR
# Every helper started here is ended by its own pid when the driver exits,
# and so is any saver left running in this prefix.
# shellcheck disable=SC2034 # Scr, ExitStatus and the like are for the drivers
set -u -o pipefail

Scr=$1
Fixtures=$2
: "${WINEPREFIX:?run under scripts/with-wine.sh}"
: "${DISPLAY:?run under scripts/with-wine.sh}"
Work=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-e2e.XXXXXX")
StartedPids=()
Failures=0

# prefix_pids, the Linux pids of the Windows processes of this prefix that
# run a given program.
# shellcheck source=scripts/saver-window.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/saver-window.sh"
# The saver processes of this prefix, copies under other names included.
saver_pids() { prefix_pids .scr; }

# Wine's per-program settings, which go by the program's file name: the
# Windows version that GetVersionExA reports to it. Other tests run programs
# of the same name in this prefix, so the first change for a name keeps what
# was set before, and e2e_cleanup puts it back.
declare -A ProgramVersionsBefore=()
program_settings_key() { echo "HKCU\\Software\\Wine\\AppDefaults\\$1"; }
set_program_version() {  # set_program_version FILE_NAME VERSION (win98, winxp, ...)
    local key
    key=$(program_settings_key "$1")
    if [ -z "${ProgramVersionsBefore[$1]+kept}" ]; then
        # "none": no key; otherwise "=" and the version, empty when the key had none.
        if wine reg query "$key" </dev/null >/dev/null 2>&1; then
            ProgramVersionsBefore[$1]="=$(wine reg query "$key" /v Version </dev/null 2>/dev/null | tr -d '\r' |
                awk '$1 == "Version" { sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print; exit }')"
        else
            ProgramVersionsBefore[$1]=none
        fi
    fi
    wine reg add "$key" /v Version /d "$2" /f </dev/null >/dev/null 2>&1
}
restore_program_versions() {
    local name key before
    for name in "${!ProgramVersionsBefore[@]}"; do
        key=$(program_settings_key "$name")
        before=${ProgramVersionsBefore[$name]}
        if [ "$before" = none ]; then
            wine reg delete "$key" /f
        elif [ "$before" = "=" ]; then
            wine reg delete "$key" /v Version /f
        else
            wine reg add "$key" /v Version /d "${before#=}" /f
        fi </dev/null >/dev/null 2>&1
    done
    ProgramVersionsBefore=()
}

e2e_cleanup() {
    local pid
    for pid in $(saver_pids); do
        kill -CONT "$pid" 2>/dev/null
        kill "$pid" 2>/dev/null
    done
    restore_program_versions
    for pid in "${StartedPids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$Work"
}
trap e2e_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    Failures=$((Failures + 1))
}

expect_eq() {  # expect_eq WHAT EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        fail "$1: expected '$2', got '$3'"
    fi
}

finish() {
    if [ "$Failures" -ne 0 ]; then
        echo "$Failures failure(s)" >&2
        exit 1
    fi
    echo "all passed"
    exit 0
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Polls COMMAND... every 100 ms until it succeeds or SECONDS pass.
wait_until() {  # wait_until SECONDS COMMAND...
    local deadline=$(($(now_ms) + $1 * 1000))
    shift
    while ! "$@"; do
        if [ "$(now_ms)" -ge "$deadline" ]; then
            return 1
        fi
        sleep 0.1
    done
}

windows_path() { echo "Z:${1//\//\\}"; }

# The saver-class windows as another process sees them, one line each (see
# tests/fixtures/window_probe.cpp).
probe() { wine "$Fixtures/window_probe.exe" list </dev/null 2>/dev/null | tr -d '\r'; }
saver_windows() { probe | grep '^window ' | grep " title $1\$"; }
has_saver_window() { [ -n "$(saver_windows "$1")" ]; }
window_field() {  # window_field LINE NAME: the word after NAME in a probe line
    awk -v name="$2" '{ for (k = 1; k < NF; ++k) if ($k == name) { print $(k + 1); exit } }' <<<"$1"
}
# The four numbers after NAME: "rect" (in the parent's client area for a
# child) or "onscreen" (screen coordinates), as "L T R B".
window_corners() {  # window_corners LINE NAME
    awk -v name="$2" '{ for (k = 1; k < NF; ++k) if ($k == name) { print $(k+1), $(k+2), $(k+3), $(k+4); exit } }' <<<"$1"
}
window_rect() { window_corners "$1" rect; }

foreground() { probe | head -n1 | awk '{print $5}'; }
foreground_is() { [ "$(foreground)" = "$1" ]; }
# The virtual screen, the rectangle that holds every monitor, as "L T R B".
virtual_screen() { probe | head -n1 | awk '{print $7, $8, $9, $10}'; }
# Each monitor's rectangle, one "L T R B" a line.
monitors() { probe | awk '$1 == "monitor" { print $2, $3, $4, $5 }'; }
# The system's dpi setting.
system_dpi() { probe | head -n1 | awk '{print $14}'; }
# The screen's format as Windows reports it: "BITS PALETTE", bits a pixel and
# 1 for a palette screen (RC_PALETTE), 0 otherwise.
screen_format() { probe | sed -n 1p | awk '{print $16, $18}'; }
# The X screen's depth, which tells a screen of 15 bits from one of 16 where
# Windows reports 16 bits a pixel for both.
x_screen_depth() { xdpyinfo | awk '$1 == "depth" && $3 == "root" { print $5; exit }'; }
# The X screen's top-left corner is the virtual screen's, which is left of
# or above the primary monitor's (0, 0) when another monitor is.
x_screen_point() {  # x_screen_point X Y: the X screen's point at Windows' screen point X Y
    local left top
    read -r left top _ <<<"$(virtual_screen)"
    echo "$(($1 - left)) $(($2 - top))"
}

# Polls for a saver window titled TITLE while PID, the background child of
# this shell that makes it (the saver, or the launcher that waits for it),
# still runs. A process that ends first fails the wait at once, and
# WindowWait says so with its exit code (left in ExitStatus too); otherwise
# it says that no window came within SECONDS.
await_saver_window() {  # await_saver_window SECONDS TITLE PID
    local deadline=$(($(now_ms) + $1 * 1000))
    WindowWait=
    while ! has_saver_window "$2"; do
        if has_exited "$3"; then
            ExitStatus=0
            wait "$3" || ExitStatus=$?
            WindowWait="ended with $ExitStatus before its window appeared"
            return 1
        fi
        if [ "$(now_ms)" -ge "$deadline" ]; then
            WindowWait="no window appeared within $1 s"
            return 1
        fi
        sleep 0.1
    done
}

# The full-screen window as the system shows it: once it has appeared,
# exactly one saver window titled "Screen Saver", a topmost pop-up with no
# parent over the whole screen, and the foreground window. PID is the
# process that makes it (see await_saver_window). Leaves its handle in
# SaverWindow (empty when none appeared) and fails when there is none.
expect_full_screen_window() {  # expect_full_screen_window WHAT PID
    local what=$1 lines
    SaverWindow=
    if ! await_saver_window 20 "Screen Saver" "$2"; then
        fail "$what: $WindowWait"
        return 1
    fi
    lines=$(saver_windows "Screen Saver")
    SaverWindow=$(window_field "$lines" window)
    expect_eq "$what: full-screen windows" 1 "$(grep -c . <<<"$lines")"
    expect_eq "$what: parent" 0 "$(window_field "$lines" parent)"
    expect_eq "$what: style (WS_POPUP|WS_VISIBLE|WS_CLIPSIBLINGS|WS_CLIPCHILDREN)" 0x96000000 \
        "$(window_field "$lines" style)"
    expect_eq "$what: extended style (WS_EX_TOPMOST)" 0x00000008 "$(window_field "$lines" exstyle)"
    expect_eq "$what: rectangle (the virtual screen)" "$(virtual_screen)" "$(window_rect "$lines")"
    # The window is brought forward only once it exists, so allow a moment.
    wait_until 5 foreground_is "$SaverWindow" ||
        expect_eq "$what: foreground window" "$SaverWindow" "$(foreground)"
}

# The screen area L T R B (in Windows' screen coordinates) changes within 5 s
# of the first look at it: it is being drawn. A program that has died or
# hangs leaves it still.
area_changes() {  # area_changes L T R B
    local x y geometry deadline
    read -r x y <<<"$(x_screen_point "$1" "$2")"
    geometry="$(($3 - $1))x$(($4 - $2))+$x+$y"
    deadline=$(($(now_ms) + 5000))
    /usr/bin/import -window root -crop "$geometry" -depth 8 "rgb:$Work/area.1.rgb" || return 1
    while :; do
        /usr/bin/import -window root -crop "$geometry" -depth 8 "rgb:$Work/area.2.rgb" || return 1
        cmp -s "$Work/area.1.rgb" "$Work/area.2.rgb" || return 0
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# Processor time (in clock ticks) that the Linux process PID has used so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

cpu_ticks_above() { [ "$(cpu_ticks "$1")" -gt "$2" ]; }  # cpu_ticks_above PID TICKS
# The Linux process PID takes processor time within 5 s.
takes_processor_time() {  # takes_processor_time PID
    wait_until 5 cpu_ticks_above "$1" "$(cpu_ticks "$1")"
}

# For a check that nothing happened: the saver goes on drawing after the
# input, and only then is it seen still there with its window. Full screen,
# the picture in the window changes twice: the first change may be a frame
# drawn before the input that reached the screen late, the second is drawn
# once the saver has taken the input from its queue (input is taken before
# timer ticks, and so is a close that the input posted). A
# preview's frames do not reach the screen under Wine (a child window inside
# another program's window draws nowhere there), so there the sign is the
# processor time that drawing takes: a saver that hangs, is stopped or has
# lost its timer takes none.
expect_still_drawing() {  # expect_still_drawing WHAT PID TITLE
    local line drawn=yes
    line=$(saver_windows "$3" | head -n1)
    [ -n "$line" ] || { fail "$1: the window went away"; return 1; }
    if [ "$3" != Preview ]; then
        # shellcheck disable=SC2046 # four numbers
        area_changes $(window_corners "$line" onscreen) &&
            area_changes $(window_corners "$line" onscreen) || drawn=no
    else
        takes_processor_time "$(saver_pids | head -n1)" || drawn=no
    fi
    is_running "$2" || { fail "$1: the saver ended"; return 1; }
    [ -n "$(saver_windows "$3")" ] || { fail "$1: the window went away"; return 1; }
    if [ "$drawn" = no ] && [ "$3" != Preview ]; then
        fail "$1: the picture in the window stands still"
    elif [ "$drawn" = no ]; then
        fail "$1: the preview took no processor time to draw in 5 s"
    fi
}

is_running() { kill -0 "$1" 2>/dev/null; }
has_exited() { ! kill -0 "$1" 2>/dev/null; }

# Puts the pointer at X, Y and waits until Wine itself reports it there, so
# that a saver started next takes X, Y as its reference point. For 100 ms
# after the server's last cursor update, Wine answers GetCursorPos from the
# server's copy; a pointer moved where no Wine window sees it reads as moved
# only after that, and a saver started in the meantime would take the old
# place and end itself on the "movement" that follows.
# X, Y are Windows' screen coordinates, which differ from the X screen's when
# a monitor lies left of or above the primary.
rest_pointer() {  # rest_pointer X Y
    local answer
    # shellcheck disable=SC2046 # the two coordinates, split on purpose
    xdotool mousemove $(x_screen_point "$1" "$2")
    answer=$(wine "$Fixtures/window_probe.exe" cursor "$1" "$2" </dev/null 2>/dev/null | tr -d '\r')
    [ "$answer" = "cursor $1 $2" ] ||
        { fail "the pointer was moved to $1 $2, but Wine reports ${answer:-nothing}"; return 1; }
}

# Starts a program in the background with its output in a file; the pid is
# left in LastPid.
start_bg() {  # start_bg OUTPUT_FILE COMMAND...
    local out=$1
    shift
    "$@" </dev/null >"$out" 2>&1 &
    LastPid=$!
    StartedPids+=("$LastPid")
}

# Starts a fixture that takes commands on standard input through a fifo;
# CommandFd is left open for writing to it.
start_with_commands() {  # start_with_commands NAME OUTPUT_FILE COMMAND...
    local fifo="$Work/$1.in" out=$2
    shift 2
    mkfifo "$fifo"
    "$@" <"$fifo" >"$out" 2>/dev/null &
    LastPid=$!
    StartedPids+=("$LastPid")
    exec {CommandFd}>"$fifo"
}

# The fixtures print through the C runtime's text mode, which ends lines
# with a carriage return too.
file_has() { { tr -d '\r' <"$1"; } 2>/dev/null | grep -q "$2"; }

# Waits for a background child of this shell and leaves its exit status in
# ExitStatus, or "running" when it is still there after SECONDS. (Not for use
# inside $(...): a subshell cannot wait for its parent's children.)
await_exit() {  # await_exit SECONDS PID
    ExitStatus=running
    if wait_until "$1" has_exited "$2"; then
        ExitStatus=0
        wait "$2" || ExitStatus=$?
    fi
}

# Ends a saver whose window is up with a key press, as a user would.
end_with_key() {  # end_with_key PID
    xdotool key x
    await_exit 10 "$1"
}

# Watches window creation from every process while a command runs; leaves
# the watcher's report in WatchLog (see window_probe watch).
watch_start() {
    WatchLog="$Work/watch.$RANDOM.log"
    start_with_commands "watch.$RANDOM" "$WatchLog" wine "$Fixtures/window_probe.exe" watch
    WatchPid=$LastPid
    WatchFd=$CommandFd
    wait_until 10 file_has "$WatchLog" '^ready' || fail "window watcher did not start"
}
watch_stop() {
    echo stop >&"$WatchFd"
    exec {WatchFd}>&-
    wait_until 10 has_exited "$WatchPid" || fail "window watcher did not stop"
    tr -d '\r' <"$WatchLog" >"$WatchLog.txt"
    WatchLog=$WatchLog.txt
}
# The saver's own windows in the report, one a line: those of its class, and
# every window the process with the Windows process id PID made. Wine's own
# windows of other programs, which come and go as they please, are left out.
saver_windows_created() {  # saver_windows_created [PID]
    awk -v pid="${1:--}" '$1 == "create" && ($3 == "WindowsScreenSaverClass" || $NF == pid)' "$WatchLog"
}

hex_of() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'; }
# The bytes of TEXT in the ANSI code page that Wine takes for the tests'
# locale, 1252, as a Windows program's command line holds them: a name
# with "é" in it has the one byte 0xE9 there, not its two UTF-8 bytes.
ansi_hex_of() { hex_of "$(printf '%s' "$1" | iconv -f UTF-8 -t CP1252)"; }

# Starts PROGRAM through the launcher fixture with exactly the command line
# QUOTED_NAME REST (or NAME REST, unquoted), where REST may hold printf
# escapes (\t, \x80); the launcher prints "started PID" with the program's
# Windows process id, and "exit CODE" when the program ends.
start_launched() {  # start_launched [--unquoted] OUTPUT_FILE PROGRAM REST
    local quote='"'
    if [ "$1" = --unquoted ]; then
        quote=
        shift
    fi
    local name
    name=$(windows_path "$2")
    local hex
    hex=$(ansi_hex_of "$quote$name$quote")$(printf '%b' "$3" | od -An -tx1 -v | tr -d ' \n')
    start_bg "$1" wine "$Fixtures/launcher.exe" "$name" "$hex"
}

# The screen shows the engine's frames, drawn at the size of the virtual
# screen, on every monitor (the X screen is the virtual screen, and what it
# holds outside the monitors is seen by no one): two stills, a moment apart,
# must both be frames of the engine, the later one further on. The saver is
# stopped while the screen is read. A frame can be caught half flushed to the
# X server, so a few attempts are allowed. Each index must show in its ramp
# colour, unless OPTIONS, frame_match's (--learn MAP, --through MAP with
# MAP a Windows path), say otherwise.
expect_engine_frames() {  # expect_engine_frames STARTED [OPTIONS...]: STARTED is now_ms when the saver was started
    local left top right bottom l t r b areas=() frames=() attempt pid elapsed result started=$1
    shift
    read -r left top right bottom <<<"$(virtual_screen)"
    while read -r l t r b; do
        areas+=($((l - left)) $((t - top)) $((r - left)) $((b - top)))
    done <<<"$(monitors)"
    for attempt in 1 2 3 4 5; do
        sleep 0.4
        pid=$(saver_pids | head -n1)
        kill -STOP "$pid"
        elapsed=$(($(now_ms) - started))
        /usr/bin/import -window root -depth 8 "rgb:$Work/screen.rgb"
        kill -CONT "$pid"
        # The timer cannot tick faster than every 2 ms, which bounds the search.
        result=$(wine "$Fixtures/frame_match.exe" "$@" $((right - left)) $((bottom - top)) \
            "$(windows_path "$Work/screen.rgb")" $((elapsed / 2 + 100)) "${areas[@]}" </dev/null | tr -d '\r')
        echo "still $attempt after $elapsed ms: $result"
        if [[ $result == frame* ]]; then
            frames+=("${result#frame }")
            [ "${#frames[@]}" -lt 2 ] || break
        fi
    done
    if [ "${#frames[@]}" -lt 2 ]; then
        fail "fewer than two stills showed a frame of the engine; last: $result"
    elif [ "${frames[1]}" -le "${frames[0]}" ]; then
        fail "the picture did not move on: frames ${frames[*]}"
    fi
}

# A colour map that frame_match --learn wrote, "INDEX RED GREEN BLUE" a
# line: the number of indices it holds and of distinct colours among them,
# as "INDICES COLOURS".
colour_map_summary() {  # colour_map_summary MAP
    awk '{ ++indices; if (!(($2, $3, $4) in seen)) { seen[$2, $3, $4] = 1; ++colours } }
        END { printf "%d %d\n", indices, colours }' "$1"
}

# Runs another driver as it stands, in this prefix and on this X server, with
# the program SCR; leaves its output in DriverLog.
run_driver() {  # run_driver DRIVER SCR
    DriverLog=$Work/$1.$(basename "$2").log
    bash "$(dirname "${BASH_SOURCE[0]}")/$1" "$2" "$Fixtures" >"$DriverLog" 2>&1
}
# The same, where the driver must pass; when it does not, its output is
# shown, indented.
expect_driver_passes() {  # expect_driver_passes WHAT DRIVER SCR
    if run_driver "$2" "$3"; then
        echo "$1: $2 passed"
    else
        sed 's/^/  /' "$DriverLog"
        fail "$1: $2 failed"
    fi
}
