# Shared by the tests of the scripts that stand in for mmdebstrap: a stand-in
# that checks it is called as scripts/wine10-root.sh must call it, for the
# root's own recipe (suite, architectures, packages) into the root's ".new"
# folder, and otherwise writes the call to a file of misuses and fails.
#   stand_in_mmdebstrap FILE MISUSES BODY
# BODY runs when the call is the expected one; the folder it is to make is
# in $target.
stand_in_mmdebstrap() {
    local recipe suite architectures packages
    recipe=$(bash "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine10-root.sh" --recipe)
    read -r suite architectures packages <<<"$recipe"
    cat >"$1" <<STAND_IN
#!/usr/bin/env bash
target=\${@: -1}
if [ "\$*" != "--variant=apt --architectures=$architectures --include=$packages $suite \$target" ] ||
    [[ \$target != */debian13-wine10.new ]]; then
    echo "mmdebstrap given: \$*" >>"$2"
    exit 1
fi
$3
STAND_IN
    chmod +x "$1"
}
