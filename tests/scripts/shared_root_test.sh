#!/usr/bin/env bash
# The Debian 13 root of Wine 10 is shared by every run on the machine, and
# one run that finds it broken never removes it under another that uses it:
# run A holds it while its command runs; run B, started beside it after the
# root broke, waits on the users' lock taken exclusively, and makes the root
# again only once A has ended; then B runs its command on the new root. The
# real scripts/with-wine.sh and scripts/wine10-root.sh run from a copy of the
# scripts folder whose Wine 10 programs are stand-ins (the root's check asks
# its wine for its version, which answers only in a root marked as working),
# with a stand-in mmdebstrap and a cache folder of the test's own.
#   shared_root_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/../wine/e2e/e2e_lib.sh"

Source=$(cd "$(dirname "$0")/../.." && pwd)
Copy=$Work/copy
Cache=$Work/cache
Root=$Cache/debian13-wine10
Log=$Work/log
declare -A RunPid=()
cleanup() {
    signal_started KILL "${RunPid[@]}"
    rm -rf "$Work"
}
# It starts no saver and runs beside the tests that do: theirs are left alone.
trap cleanup EXIT

mkdir -p "$Copy" "$Work/bin" "$Root"
cp -R "$Source/scripts" "$Copy/scripts"
# wine, and wineboot and wineserver through their links to it.
cat >"$Copy/scripts/wine10/wine" <<'STAND_IN'
#!/usr/bin/env bash
[ "$(basename "$0")" = wine ] && [ "${1:-}" = --version ] || exit 0
[ -e "$QUILLMOOR_WINE10_ROOT/works" ] || exit 1
echo "wine-10.0 (a stand-in)"
STAND_IN
source "$(dirname "$0")/stand_ins.sh"
stand_in_mmdebstrap "$Work/bin/mmdebstrap" "$Work/misuse" "echo 'mmdebstrap makes a root' >>'$Log'
mkdir -p \"\$target\" && touch \"\$target/works\""
chmod +x "$Copy/scripts/wine10/wine"
bash "$Copy/scripts/wine10-root.sh" --recipe >"$Root/.quillmoor-recipe"
touch "$Root/works"

# start_run NAME COMMAND: a run of the copy's wrapper under Wine 10.
start_run() {
    QUILLMOOR_WINE=10 QUILLMOOR_CACHE_DIR=$Cache PATH="$Work/bin:$PATH" \
        bash "$Copy/scripts/with-wine.sh" "$Work/prefix-$1" bash -c "$2" >"$Work/out-$1" 2>"$Work/err-$1" &
    RunPid[$1]=$!
    remember_started "${RunPid[$1]}"
}
said() { tr '\n' ';' <"$Work/err-$1"; }
logged() { grep -qxF "$1" "$Log" 2>/dev/null; }
# Whether some process waits for the users' lock to write it (a "->" line of
# /proc/locks on the lock file's inode).
waits_for_lock() {
    grep -q -- "-> FLOCK .* WRITE .*:$(stat -c %i "$Cache/debian13-wine10.users") " /proc/locks
}
ended() { ! kill -0 "${RunPid[$1]}" 2>/dev/null; }

start_run A "echo 'A runs' >>'$Log'; while [ ! -e '$Work/go' ]; do sleep 0.1; done; echo 'A ends' >>'$Log'"
wait_until 60 logged "A runs" || fail "run A did not start its command: $(said A)"
rm "$Root/works"
start_run B "echo 'B runs' >>'$Log'"
if wait_until 60 waits_for_lock; then
    # B waits for A: the root is as A found it, and nothing has made another.
    [ -d "$Root" ] || fail "the root was removed while run A used it"
    logged "mmdebstrap makes a root" && fail "the root was made again while run A used it"
    logged "B runs" && fail "run B ran its command on the broken root"
    grep -qF "does not work; waiting for every run that uses it to end" "$Work/err-B" ||
        fail "run B did not say why it waits: $(said B)"
else
    fail "run B never waited for the users' lock: $(said B); log: $(tr '\n' ';' <"$Log")"
fi
touch "$Work/go"
wait_until 60 ended B || fail "run B still runs 60 s after run A let go"
for run in A B; do
    status=0
    wait "${RunPid[$run]}" || status=$?
    unset "RunPid[$run]"
    expect_eq "run $run's status (it said: $(said "$run"))" 0 "$status"
done
expect_eq "what happened, in order" "A runs;A ends;mmdebstrap makes a root;B runs" "$(paste -sd ';' "$Log")"
[ -e "$Root/works" ] || fail "the root made again is not there"
[ ! -e "$Work/misuse" ] || fail "$(tr '\n' ';' <"$Work/misuse")"
finish
