# Shared by the end-to-end drivers: they run the real quillmoor.scr under the
# Wine prefix and X server of scripts/with-wine.sh and judge it from outside.
#   source e2e_lib.sh SCR FIXTURE_DIR
# Every helper started here is ended by its own pid when the driver exits,
# while that pid still names it (scripts/started-pids.sh), and so is any
# saver left running in this prefix.
# A driver passes only when it did its job: any command that fails where no
# condition expects it to (an unknown command too, even inside a condition or
# a $(...)) is a failure, and so are a driver that reaches finish having
# checked nothing, a driver of this folder that never started the saver it
# was given (or a copy of it), and one that ends without reaching finish.
# An expected failure is written as one: in a condition, or with "|| true".
# shellcheck disable=SC2034 # Scr, ExitStatus and the like are for the drivers
set -E -u -o pipefail

Scr=$1
Fixtures=$2
: "${WINEPREFIX:?run under scripts/with-wine.sh}"
: "${DISPLAY:?run under scripts/with-wine.sh}"
# Every file a driver writes goes under its work folder: one that could not
# be made (a full disk) would put them at the root of the file system, the
# stand-ins of the scripts' tests over the system's own programs.
if ! Work=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-e2e.XXXXXX") || [ ! -d "$Work" ]; then
    echo "FAIL: no work folder could be made in ${TMPDIR:-/tmp}" >&2
    exit 1
fi
StartedPids=()
# Failures are kept in a file, so that those found in a subshell (a $(...),
# an unknown command's handler) count as well.
FailureLog=$Work/failures
: >"$FailureLog"
Checks=0
SaverStarted=no
Finished=no
# Where the last failure was reported from: each call site on its stack.
FailedAt=

fail() {
    local k
    echo "FAIL: $*" >&2
    echo "$*" >>"$FailureLog"
    FailedAt=
    for ((k = 0; k + 1 < ${#BASH_SOURCE[@]}; ++k)); do
        FailedAt+=" ${BASH_SOURCE[k + 1]}:${BASH_LINENO[k]}"
    done
}
# Counts a check that was made, passed or not.
checked() { Checks=$((Checks + 1)); }

# An unexpected failure is reported where it happened, unless the command
# that failed is the call of a helper that has just reported it.
unexpected_status() {  # unexpected_status STATUS COMMAND FILE LINE
    local where
    where="$(basename "$3"), line $4"
    if [[ " $FailedAt " == *" $3:$4 "* ]]; then
        FailedAt=
        return 0
    fi
    # A failure inside a $(...) is reported there, and again by the command
    # that took its status; once is enough.
    if [[ $(tail -n 1 "$FailureLog") == "$where: "* ]]; then
        return 0
    fi
    fail "$where: '$2' ended with status $1$(signal_note "$1")"
}
# Why a command ended with a signal's status. The driver sends no signal to
# its own pipelines, and the run's clean-up none to a process it did not
# start: such a signal came from outside the test, and says nothing of the
# program under test.
signal_note() {  # signal_note STATUS
    local name
    [ "$1" -gt 128 ] && name=$(kill -l "$1" 2>/dev/null) || return 0
    case $name in
    TERM | KILL | HUP | INT)
        echo " (SIG$name, sent from outside this test: by the run as it is stopped, or by another process on the machine; not a fault of the program under test)" ;;
    PIPE)
        echo " (SIGPIPE: what read its output had ended; a signal from outside the test may have ended that)" ;;
    esac
}
trap 'unexpected_status $? "$BASH_COMMAND" "${BASH_SOURCE[0]:-$0}" "$LINENO"' ERR
# Runs in a subshell of its own: the failure reaches finish through the file.
command_not_found_handle() {
    fail "unknown command: $*"
    return 127
}

# prefix_pids, the Linux pids of the Windows processes of this prefix that
# run a given program.
# shellcheck source=scripts/saver-window.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/saver-window.sh"
# The helpers a driver started are ended by pid and start time, so that one
# that ended long ago takes no other process with it.
# shellcheck source=scripts/started-pids.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/started-pids.sh"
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
            # A key without the value makes reg end with 1.
            ProgramVersionsBefore[$1]="=$({ wine reg query "$key" /v Version </dev/null 2>/dev/null || true; } |
                tr -d '\r' | awk '$1 == "Version" { sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print; exit }')"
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

# Whether the script is a driver of this folder, written to start the saver
# it is given, not a script elsewhere that borrows these helpers.
is_e2e_driver() { [ "$(dirname "$0")" -ef "$(dirname "${BASH_SOURCE[0]}")" ]; }
e2e_cleanup() {
    local status=$? pid
    # What fails from here on is the tidying up, not the driver.
    trap - ERR
    # A driver of this folder ends the savers left in its prefix. The scripts'
    # tests that borrow these helpers start no saver, and run beside the
    # drivers in the same prefix: the savers there are another test's.
    if is_e2e_driver; then
        for pid in $(saver_pids); do
            kill -CONT "$pid" 2>/dev/null
            kill "$pid" 2>/dev/null
        done
    fi
    restore_program_versions
    signal_started TERM "${StartedPids[@]}"
    wait 2>/dev/null
    rm -rf "$Work"
    if [ "$Finished" != yes ]; then
        echo "FAIL: the driver ended without reaching finish" >&2
        [ "$status" -ne 0 ] || status=1
        exit "$status"
    fi
}
trap e2e_cleanup EXIT

expect_eq() {  # expect_eq WHAT EXPECTED ACTUAL
    checked
    if [ "$2" != "$3" ]; then
        fail "$1: expected '$2', got '$3'"
    fi
}
# A check of any kind: COMMAND... must succeed.
expect() {  # expect WHAT COMMAND...
    local what=$1
    shift
    checked
    "$@" || fail "$what"
}

finish() {
    local failures
    # Drivers of this folder are written to start the saver they are given;
    # the scripts elsewhere that borrow these helpers start other programs.
    if [ "$SaverStarted" != yes ] && is_e2e_driver; then
        fail "the driver never started the saver $Scr, nor a copy of it"
    fi
    [ "$Checks" -gt 0 ] || fail "the driver checked nothing"
    failures=$(grep -c '' "$FailureLog" || true)
    Finished=yes
    # What runs from here on is the tidying up, not the driver.
    trap - ERR
    if [ "$failures" -ne 0 ]; then
        echo "$failures failure(s)" >&2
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
# The lines of a probe's listing that are saver windows titled TITLE.
windows_titled() {  # windows_titled TITLE <LISTING
    awk -v tail=" title $1" '$1 == "window" && substr($0, length($0) - length(tail) + 1) == tail'
}
saver_windows() { probe | windows_titled "$1"; }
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

foreground() { probe | sed -n 1p | awk '{print $5}'; }
foreground_is() { [ "$(foreground)" = "$1" ]; }
# The virtual screen, the rectangle that holds every monitor, as "L T R B".
virtual_screen() { probe | sed -n 1p | awk '{print $7, $8, $9, $10}'; }
# Each monitor's rectangle, one "L T R B" a line.
monitors() { probe | awk '$1 == "monitor" { print $2, $3, $4, $5 }'; }
# The system's dpi setting.
system_dpi() { probe | sed -n 1p | awk '{print $14}'; }
# The screen's format as Windows reports it: "BITS PALETTE", bits a pixel and
# 1 for a palette screen (RC_PALETTE), 0 otherwise.
screen_format() { probe | sed -n 1p | awk '{print $16, $18}'; }
# The X screen's depth, which tells a screen of 15 bits from one of 16 where
# Windows reports 16 bits a pixel for both.
# awk reads to the end: left early, it would end xdpyinfo with SIGPIPE.
x_screen_depth() { xdpyinfo | awk '$1 == "depth" && $3 == "root" && !found { print $5; found = 1 }'; }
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

# One reading, by one probe, of the saver windows titled TITLE and of the
# screen: how many there are (WinCount), the first one's handle, parent,
# style, extended style and rectangle (WinHandle, WinParent, WinStyle,
# WinExStyle, WinRect, empty when there is none), the foreground window
# (WinForeground) and the virtual screen (WinVirtualScreen).
read_window_state() {  # read_window_state TITLE
    local listing lines
    listing=$(probe)
    lines=$(windows_titled "$1" <<<"$listing")
    WinCount=$(awk 'NF { n++ } END { print n + 0 }' <<<"$lines")
    WinHandle=$(window_field "$lines" window)
    WinParent=$(window_field "$lines" parent)
    WinStyle=$(window_field "$lines" style)
    WinExStyle=$(window_field "$lines" exstyle)
    WinRect=$(window_rect "$lines")
    WinForeground=$(head -n1 <<<"$listing" | awk '{print $5}')
    WinVirtualScreen=$(head -n1 <<<"$listing" | awk '{print $7, $8, $9, $10}')
}
# Reads the windows titled TITLE (read_window_state) until STATE_IS_RIGHT, a
# command run after each reading, succeeds, SECONDS pass, or the process PID
# ends. Wine shows a window's state to other processes a step at a time (the
# style before WS_VISIBLE, a size before the dpi's scaling), and under load
# those steps are far apart: a check reads the state it needs, not the first.
await_window_state() {  # await_window_state SECONDS TITLE PID STATE_IS_RIGHT
    local deadline=$(($(now_ms) + $1 * 1000))
    while read_window_state "$2"; ! "$4"; do
        if has_exited "$3" || [ "$(now_ms)" -ge "$deadline" ]; then
            return 1
        fi
        sleep 0.1
    done
}

full_screen_state_is_right() {
    [ "$WinCount|$WinParent|$WinStyle|$WinExStyle|$WinRect|$WinForeground" = \
        "1|0|0x96000000|0x00000008|$WinVirtualScreen|$WinHandle" ]
}
# The full-screen window as the system shows it: once it has appeared,
# exactly one saver window titled "Screen Saver", a topmost pop-up with no
# parent over the whole screen, and the foreground window. PID is the
# process that makes it (see await_saver_window). Leaves its handle in
# SaverWindow (empty when none appeared) and fails when there is none.
expect_full_screen_window() {  # expect_full_screen_window WHAT PID
    local what=$1
    SaverWindow=
    if ! await_saver_window 20 "Screen Saver" "$2"; then
        checked
        fail "$what: $WindowWait"
        return 1
    fi
    # The window is brought forward only once it exists, and its state may
    # take a while to show: allow 10 s for all of it.
    await_window_state 10 "Screen Saver" "$2" full_screen_state_is_right || true
    SaverWindow=$WinHandle
    expect_eq "$what: full-screen windows" 1 "$WinCount"
    expect_eq "$what: parent" 0 "$WinParent"
    expect_eq "$what: style (WS_POPUP|WS_VISIBLE|WS_CLIPSIBLINGS|WS_CLIPCHILDREN)" 0x96000000 "$WinStyle"
    expect_eq "$what: extended style (WS_EX_TOPMOST)" 0x00000008 "$WinExStyle"
    expect_eq "$what: rectangle (the virtual screen)" "$WinVirtualScreen" "$WinRect"
    expect_eq "$what: foreground window" "$SaverWindow" "$WinForeground"
}

# The preview window as the system shows it, once it has appeared: exactly
# one saver window titled "Preview", a visible child of HOST that fills the
# WIDTH x HEIGHT pixels of the host's client area. PID is the process that
# makes it. Leaves its handle in SaverWindow and fails when there is none.
expect_preview_window() {  # expect_preview_window WHAT PID HOST WIDTH HEIGHT
    local what=$1
    PreviewExpected="1|$3|0x52000000|0x00000000|0 0 $4 $5"
    SaverWindow=
    if ! await_saver_window 30 Preview "$2"; then
        checked
        fail "$what: $WindowWait"
        return 1
    fi
    await_window_state 10 Preview "$2" preview_state_is_right || true
    SaverWindow=$WinHandle
    expect_eq "$what: preview windows" 1 "$WinCount"
    expect_eq "$what: parent" "$3" "$WinParent"
    expect_eq "$what: style (WS_CHILD|WS_VISIBLE|WS_CLIPCHILDREN)" 0x52000000 "$WinStyle"
    expect_eq "$what: extended style" 0x00000000 "$WinExStyle"
    expect_eq "$what: rectangle in the host's client area" "0 0 $4 $5" "$WinRect"
}
preview_state_is_right() {
    [ "$WinCount|$WinParent|$WinStyle|$WinExStyle|$WinRect" = "$PreviewExpected" ]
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
    checked
    line=$(saver_windows "$3" | sed -n 1p)
    [ -n "$line" ] || { fail "$1: the window went away"; return 1; }
    if [ "$3" != Preview ]; then
        # shellcheck disable=SC2046 # four numbers
        area_changes $(window_corners "$line" onscreen) &&
            area_changes $(window_corners "$line" onscreen) || drawn=no
    else
        takes_processor_time "$(saver_pids | sed -n 1p)" || drawn=no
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
    answer=$(wine "$Fixtures/window_probe.exe" cursor "$1" "$2" </dev/null 2>/dev/null | tr -d '\r' || true)
    [ "$answer" = "cursor $1 $2" ] ||
        { fail "the pointer was moved to $1 $2, but Wine reports ${answer:-nothing}"; return 1; }
}

# The Linux path of PATH, a Linux path or a Windows one on drive Z: (the
# root) or C: (the prefix's).
linux_path() {  # linux_path PATH
    local rest=${1:2}
    case $1 in
    [zZ]:*) echo "${rest//\\//}" ;;
    [cC]:*) echo "$WINEPREFIX/drive_c${rest//\\//}" ;;
    *) echo "$1" ;;
    esac
}
# Notes whether COMMAND... names the saver under test, or a copy of its
# bytes, among its words: what the driver starts is then the saver.
note_saver_start() {  # note_saver_start COMMAND...
    local word file
    for word in "$@"; do
        file=$(linux_path "$word")
        if [ -f "$file" ] && cmp -s "$file" "$Scr"; then
            SaverStarted=yes
            return
        fi
    done
}

# Starts a program in the background with its output in a file; the pid is
# left in LastPid.
start_bg() {  # start_bg OUTPUT_FILE COMMAND...
    local out=$1
    shift
    note_saver_start "$@"
    "$@" </dev/null >"$out" 2>&1 &
    LastPid=$!
    remember_started "$LastPid"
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
    remember_started "$LastPid"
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

# Starts the saver PROGRAM through the launcher with the command line of
# start_launched and REST " /s", as the system starts it when the saver is
# due: its full-screen window must come (expect_full_screen_window), a key
# press end it, and the launcher report the exit code 0.
expect_launched_full_screen() {  # expect_launched_full_screen WHAT [--unquoted] PROGRAM
    local what=$1 launcher
    shift
    rest_pointer 500 400 || true
    start_launched "${@:1:$#-1}" "$Work/launch.log" "${!#}" " /s"
    launcher=$LastPid
    if ! expect_full_screen_window "$what" "$launcher"; then
        fail "$what: the launcher said: $({ tr -d '\r' <"$Work/launch.log"; } 2>/dev/null | tr '\n' ';')"
        return 1
    fi
    end_with_key "$launcher"
    expect_eq "$what: launcher" 0 "$ExitStatus"
    expect_eq "$what: exit code after a key press" "exit 0" \
        "$({ tr -d '\r' <"$Work/launch.log"; } 2>/dev/null | grep '^exit ' || true)"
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
        pid=$(saver_pids | sed -n 1p)
        kill -STOP "$pid"
        elapsed=$(($(now_ms) - started))
        /usr/bin/import -window root -depth 8 "rgb:$Work/screen.rgb"
        kill -CONT "$pid"
        # The timer cannot tick faster than every 2 ms, which bounds the search.
        result=$(wine "$Fixtures/frame_match.exe" "$@" $((right - left)) $((bottom - top)) \
            "$(windows_path "$Work/screen.rgb")" $((elapsed / 2 + 100)) "${areas[@]}" </dev/null |
            tr -d '\r' || true)  # it ends with 1 when the still shows no frame
        echo "still $attempt after $elapsed ms: $result"
        if [[ $result == frame* ]]; then
            frames+=("${result#frame }")
            [ "${#frames[@]}" -lt 2 ] || break
        fi
    done
    if [ "${#frames[@]}" -lt 2 ]; then
        fail "fewer than two stills showed a frame of the engine; last: $result"
    # The counters come round again: the picture of a frame returns some
    # hundreds of frames later, and frame_match names the first frame that
    # shows it. So a later still may be named by a lower number, where the
    # machine was slow enough to take the first still past that point; a
    # picture that did not move on is named by the same one.
    elif [ "${frames[1]}" -eq "${frames[0]}" ]; then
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
    # The driver is held to starting its saver itself.
    note_saver_start "$2"
    bash "$(dirname "${BASH_SOURCE[0]}")/$1" "$2" "$Fixtures" >"$DriverLog" 2>&1
}
# The same, where the driver must pass; when it does not, its output is
# shown, indented.
expect_driver_passes() {  # expect_driver_passes WHAT DRIVER SCR
    checked
    if run_driver "$2" "$3"; then
        echo "$1: $2 passed"
    else
        sed 's/^/  /' "$DriverLog"
        fail "$1: $2 failed"
    fi
}
