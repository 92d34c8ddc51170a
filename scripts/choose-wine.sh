# Sourced by with-wine.sh, whose stopped() it calls when it cannot: chooses
# the Wine that runs the command, from
# QUILLMOOR_WINE, and exports QUILLMOOR_WINE so that the command, its tests and
# any wrapper it starts in turn run under the same one:
#   8   the host's own Wine 8 (Debian 12's packages; the default)
#   10  Debian 13's Wine 10, from the root that wine10-root.sh keeps in the
#       cache folder, reached through the programs of scripts/wine10/
choose_wine() {
    local here wine10_bin version lock
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    wine10_bin=$here/wine10
    export QUILLMOOR_WINE=${QUILLMOOR_WINE:-8}
    # A wrapper started inside another inherits its path: Wine 10's programs
    # go on it only under Wine 10, and once.
    PATH=$(tr ':' '\n' <<<"$PATH" | grep -vxF "$wine10_bin" | paste -sd:)
    case $QUILLMOOR_WINE in
    8) ;;
    10)
        # The root is held shared on fd 8 for as long as the wrapper and what
        # it started run, so that no other run remakes it meanwhile. A wrapper
        # started inside such a run holds the same lock already, and takes
        # the root its run checked: were it to check again and find it
        # broken, it would wait for its own run to let go.
        export QUILLMOOR_WINE10_ROOT
        lock=$("$here/wine10-root.sh" --lock)
        if [ -z "${QUILLMOOR_WINE10_ROOT:-}" ] || [ "$(readlink /proc/$$/fd/8 2>/dev/null)" != "$lock" ]; then
            mkdir -p "$(dirname "$lock")"
            exec 8>>"$lock"
            QUILLMOOR_WINE10_ROOT=$("$here/wine10-root.sh" --held) ||
                stopped "the Wine choice" "Wine 10 is not to be had (scripts/wine10-root.sh said why above)"
        fi
        PATH=$wine10_bin:$PATH
        ;;
    *)
        stopped "the Wine choice" "QUILLMOOR_WINE is '$QUILLMOOR_WINE'; it must be 8 or 10"
        ;;
    esac
    export PATH
    version=$(wine --version 2>/dev/null) || version="no wine"
    if [[ $version != "wine-$QUILLMOOR_WINE."* ]]; then
        stopped "the Wine choice" "QUILLMOOR_WINE=$QUILLMOOR_WINE asks for Wine $QUILLMOOR_WINE, but wine says '$version'"
    fi
}
