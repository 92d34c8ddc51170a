#!/usr/bin/env bash
# Two drivers that share what tests share on this machine, the run's prefix
# and its X server, and one of them ends while the other runs: the one that
# ends takes no process of the other with it, though a helper it started
# long before has ended and its pid now names the other driver. Bash takes
# a background child's status as it ends, and the kernel hands the number on
# to a later process, on a busy machine within seconds; here the freed pid is
# handed to the other driver on purpose, in a pid namespace of the test's
# own, where the next pid can be set (ns_last_pid) and no process outside
# takes it first.
# And a signal that does come from outside, to a pipeline of a driver, is
# named so in the driver's failure, which is then no fault of the saver's.
#   drivers_side_by_side_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/../wine/e2e/e2e_lib.sh"
Lib=$(cd "$(dirname "$0")/../wine/e2e" && pwd)/e2e_lib.sh
# It starts no saver and runs beside the tests that do: theirs are left alone.
trap 'rm -rf "$Work"' EXIT

# The driver that ends: its helper ends at once, and the driver reaches
# finish, and its clean-up, once the other driver runs with the helper's pid.
cat >"$Work/ending.sh" <<'DRIVER'
source "$1" "$2" "$3"
start_bg "$4/helper.log" true
helper=$LastPid
await_exit 10 "$helper"
expect_eq "the helper's status" 0 "$ExitStatus"
echo "$helper" >"$4/freed.part" && mv "$4/freed.part" "$4/freed"
# A read of a fifo starts no process, which would take the freed pid.
read -r _ <"$4/go"
finish
DRIVER
# The driver beside it, which reads the shared display until the other has
# ended, as a driver reads the screen.
cat >"$Work/running.sh" <<'DRIVER'
source "$1" "$2" "$3"
: >"$4/running"
while [ ! -e "$4/ended" ]; do
    depth=$(x_screen_depth)
    sleep 0.1
done
expect_eq "the shared display's depth" "$5" "$depth"
finish
DRIVER
# Inside the namespace: the first driver, the second started as the next
# process once the first's helper has gone, then the first let go.
cat >"$Work/pair.sh" <<'PAIR'
work=$1
shift
bash "$work/ending.sh" "$@" "$work" >"$work/ending.out" 2>&1 &
ending=$!
for _ in $(seq 1 300); do
    [ ! -e "$work/freed" ] || break
    sleep 0.1
done
read -r freed <"$work/freed" || exit 1
echo $((freed - 1)) >/proc/sys/kernel/ns_last_pid
bash "$work/running.sh" "$@" "$work" "$(xdpyinfo | awk '$1 == "depth" && $3 == "root" { print $5; exit }')" \
    >"$work/running.out" 2>&1 &
running=$!
echo "$freed $running" >"$work/pids"
for _ in $(seq 1 300); do
    [ ! -e "$work/running" ] || break
    sleep 0.1
done
echo go >"$work/go"
status=0
wait "$ending" || status=$?
echo "$status" >"$work/ending.status"
: >"$work/ended"
status=0
wait "$running" || status=$?
echo "$status" >"$work/running.status"
PAIR
mkfifo "$Work/go"

checked
if ! unshare --user --map-root-user --pid --fork --mount-proc \
    bash "$Work/pair.sh" "$Work" "$Lib" "$1" "$2" >"$Work/pair.out" 2>&1; then
    fail "the pair of drivers could not run in a pid namespace of their own: $(tr '\n' ';' <"$Work/pair.out")"
fi
read -r freed next <"$Work/pids" || true
expect_eq "the pid of the ended helper, given to the driver beside" "${freed:-none}" "${next:-none}"
for driver in ending running; do
    expect_eq "the $driver driver's status (it said: $(tr '\n' ';' <"$Work/$driver.out" 2>/dev/null))" \
        0 "$(cat "$Work/$driver.status" 2>/dev/null)"
done

# A driver whose pipeline is ended with SIGTERM by this test, from outside.
cat >"$Work/signalled.sh" <<'DRIVER'
source "$1" "$2" "$3"
words=$(sh -c 'echo "$$" >"$1.part" && mv "$1.part" "$1"; exec sleep 60' sh "$4/victim" | sed -n 1p)
expect_eq "what the pipeline printed" "" "$words"
finish
DRIVER
bash "$Work/signalled.sh" "$Lib" "$1" "$2" "$Work" >"$Work/signalled.out" 2>&1 &
signalled=$!
remember_started "$signalled"
victim_started() { [ -s "$Work/victim" ]; }
if wait_until 30 victim_started; then
    kill -TERM "$(cat "$Work/victim")"
    await_exit 30 "$signalled"
    expect_eq "the signalled driver's status" 1 "$ExitStatus"
    grep -qF "ended with status 143 (SIGTERM, sent from outside this test: " "$Work/signalled.out" ||
        fail "the signalled driver did not say where its SIGTERM came from: $(tr '\n' ';' <"$Work/signalled.out")"
else
    fail "the signalled driver's pipeline never started: $(tr '\n' ';' <"$Work/signalled.out")"
fi
signal_started KILL "$signalled"
finish
