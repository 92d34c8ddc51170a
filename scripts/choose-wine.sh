# Sourced by with-wine.sh: chooses the Wine that runs the command, from
# QUILLMOOR_WINE, and exports QUILLMOOR_WINE so that the command, its tests and
# any wrapper it starts in turn run under the same one:
#   8   the host's own Wine 8 (Debian 12's packages; the default)
#   10  Debian 13's Wine 10, from the root that wine10-root.sh keeps in the
#       cache folder, reached through the programs of scripts/wine10/
choose_wine() {
    local here wine10_bin version
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    wine10_bin=$here/wine10
    export QUILLMOOR_WINE=${QUILLMOOR_WINE:-8}
    # A wrapper started inside another inherits its path: Wine 10's programs
    # go on it only under Wine 10, and once.
    PATH=$(tr ':' '\n' <<<"$PATH" | grep -vxF "$wine10_bin" | paste -sd:)
    case $QUILLMOOR_WINE in
    8) ;;
    10)
        export QUILLMOOR_WINE10_ROOT
        QUILLMOOR_WINE10_ROOT=$("$here/wine10-root.sh") ||
            { echo "with-wine.sh: Wine 10 is not to be had, so nothing ran under it" >&2; exit 1; }
        PATH=$wine10_bin:$PATH
        ;;
    *)
        echo "with-wine.sh: QUILLMOOR_WINE is '$QUILLMOOR_WINE'; it must be 8 or 10" >&2
        exit 1
        ;;
    esac
    export PATH
    version=$(wine --version 2>/dev/null) || version="no wine"
    if [[ $version != "wine-$QUILLMOOR_WINE."* ]]; then
        echo "with-wine.sh: QUILLMOOR_WINE=$QUILLMOOR_WINE asks for Wine $QUILLMOOR_WINE, but wine says '$version'" >&2
        exit 1
    fi
}
