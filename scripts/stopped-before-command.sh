# Sourced by the wrappers (with-wine.sh, with-displays.sh): until a wrapper
# starts its command, a step that stops it says so on standard error, on a
# line that begins "NAME: error: stopped before the command", NAME being the
# wrapper's file name. The wrapper sets command_started=yes as it starts the
# command; from then on its command's own failures speak for themselves.
command_started=no
stopping_wrapper=$(basename "$0")
# stopped STEP WHY...: the wrapper stops before its command, and says so.
stopped() {
    local step=$1
    shift
    echo "$stopping_wrapper: error: stopped before the command, at $step: $*" >&2
    exit 1
}
# Any other step that fails before the command starts says which it was:
# without this, set -e would end the wrapper without a word.
# shellcheck disable=SC2317 # run by the trap below
step_failed() {  # step_failed STATUS LINE COMMAND
    [ "$command_started" = no ] || return 0
    echo "$stopping_wrapper: error: stopped before the command, at line $2 (status $1): $3" >&2
}
set -E  # the trap below in functions too
trap 'step_failed $? $LINENO "$BASH_COMMAND"' ERR
