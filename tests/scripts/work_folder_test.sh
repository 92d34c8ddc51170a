# The end-to-end library stops a driver at once when its work folder cannot be
# made, and so does the verdict of the Windows runs when their reports' folder
# cannot be: neither writes what belongs there anywhere else. A temporary
# folder that does not exist stands in for a full disk.
source "$(dirname "$0")/../wine/e2e/e2e_lib.sh"

Missing=$Work/no-such-folder
Root=$(dirname "$0")/../..

# A driver that would write a file where its work folder should be.
cat >"$Work/driver.sh" <<DRIVER
source "$(realpath "$(dirname "$0")")/../wine/e2e/e2e_lib.sh" "\$1" "\$2"
touch "\$Work/written"
echo "the driver went on"
DRIVER
status=0
TMPDIR=$Missing bash "$Work/driver.sh" "$Scr" "$Fixtures" >"$Work/driver.out" 2>&1 </dev/null || status=$?
expect "the driver went on without its work folder" [ "$status" -ne 0 ]
expect "the driver did not say why it stopped: $(tr '\n' ';' <"$Work/driver.out")" \
    grep -qF "FAIL: no work folder could be made in $Missing" "$Work/driver.out"
expect "the driver wrote where its work folder should have been" [ ! -e /written ]
expect "the driver went on: $(tr '\n' ';' <"$Work/driver.out")" \
    bash -c '! grep -qF "the driver went on" "$1"' _ "$Work/driver.out"

# The verdict of the Windows runs, with a runner that must never be called.
status=0
(
    cd "$Work" || exit 3
    never_called() { touch "$Work/runner-called"; }
    # shellcheck source=scripts/wine-verdicts.sh
    source "$Root/scripts/wine-verdicts.sh"
    TMPDIR=$Missing run_under_wines "$Work/tree" never_called 8 10
) >"$Work/verdict.out" 2>&1 </dev/null || status=$?
expect "the verdict went on without its reports' folder" [ "$status" -ne 0 ]
expect "the verdict did not say why it stopped: $(tr '\n' ';' <"$Work/verdict.out")" \
    grep -qF "test.sh: no folder for the Windows runs' reports could be made" "$Work/verdict.out"
expect "a run was started without a reports' folder" [ ! -e "$Work/runner-called" ]
expect "the verdict wrote a report at the root" [ ! -e /8.declared.json ]
finish
