#!/usr/bin/env bash
# Installs everything Quillmoor needs to build, test and demo on Debian 12.
# (The Debian 13 root of the second Wine is made by wine10-root.sh, when a
# test run first asks for it.)
# Safe to run again: it only asks apt for what is missing, so a machine that
# has everything passes through in well under a second.
set -euo pipefail

packages=(
    cmake make ninja-build python3 python3-pefile
    g++ clang libclang-rt-14-dev clang-tidy cppcheck
    googletest libgtest-dev libbenchmark-dev
    g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64
    wine wine64 wine32:i386
    # The second Wine: a Debian 13 root made by mmdebstrap, run through
    # bubblewrap (scripts/wine10-root.sh). mmdebstrap checks with arch-test
    # that i386 programs run, and learns from distro-info which mirrors serve
    # the updates of a released suite.
    mmdebstrap bubblewrap arch-test debian-archive-keyring gpg mount
    libdistro-info-perl distro-info-data
    xvfb xauth xdotool x11-utils imagemagick
    # Two monitors: an X server of two screens joined by Xinerama, and the
    # library through which the 32-bit Wine asks for them.
    xserver-xephyr libxinerama1:i386
    # The engine on emulated old CPUs: a 32-bit Linux program without a C
    # library, from Debian's i686 Linux cross compiler, run by qemu-user as
    # a 486 and as a Pentium.
    g++-i686-linux-gnu qemu-user
    zip unzip file procps
    # The release ZIP's entries carry the time of the commit, which git reads.
    git
    # The tests' throwaway signing keys and certificates.
    openssl
)

# The release is signed, and its signatures checked, with osslsigncode 2.9:
# Debian 12 has it in bookworm-backports, its own archive 2.5.
osslsigncode_version=2.9
osslsigncode_current() {
    local version
    version=$(dpkg-query -W -f='${Version}' osslsigncode 2>/dev/null) || return 1
    dpkg --compare-versions "$version" ge "$osslsigncode_version"
}

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ] && osslsigncode_current; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

backports=()
if ! osslsigncode_current; then
    if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        printf '%s\n' "Types: deb" "URIs: http://deb.debian.org/debian" "Suites: bookworm-backports" \
            "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
            "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/bookworm-backports.sources >/dev/null
    fi
    backports=("osslsigncode/bookworm-backports")
fi

echo "install-deps: installing ${missing[*]} ${backports[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
if [ ${#missing[@]} -ne 0 ]; then
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ ${#backports[@]} -ne 0 ]; then
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${backports[@]}"
fi
