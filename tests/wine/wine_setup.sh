# shellcheck shell=bash
# Which Windows build runs under which Wine, and its prefix and server;
# sourced by run.sh and differential.sh, which run the same build the same
# way.
#
#   choose_wine_route <32-bit build directory> [<64-bit build directory>]
#
# sets `build` (the build directory that runs), `runs` (which build and
# why, for the caller's first line), `wine` and `wineserver`, and the
# environment of the prefix, which lives in that build directory. The
# 32-bit product runs where this host runs 32-bit programs; where it does
# not, or when FORMSPLIT_WINE64=1 asks for it, the 64-bit build of the same
# sources runs under 64-bit Wine instead.

wine_setup_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

use_32_bit_product() {
    runs="the 32-bit product"
    build=$(cd "$1" && pwd)
    wine=wine wineserver=wineserver arch=win32
}

# The wine command picks the 32-bit loader whenever it is installed, so the
# 64-bit build is run by the 64-bit loader and server themselves.
use_64_bit_build() {
    runs="the 64-bit build: $1"
    if [ -z "$2" ] || [ ! -d "$2" ]; then
        echo "wine: $runs, but no 64-bit build directory was given" >&2
        exit 2
    fi
    build=$(cd "$2" && pwd)
    wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver64 arch=win64
    export WINELOADER=$wine
}

choose_wine_route() {
    # The 32-bit loader answers --version at once and needs no prefix: 0
    # where 32-bit programs run, 126 where the kernel refuses them, 127
    # without 32-bit Wine.
    if [ "${FORMSPLIT_WINE64:-0}" = 1 ]; then
        use_64_bit_build forced "${2:-}"
    elif /usr/lib/wine/wine --version >/dev/null 2>&1; then
        use_32_bit_product "$1"
    else
        use_64_bit_build "this host cannot run 32-bit programs" "${2:-}"
    fi
    export WINEPREFIX=$build/wine-prefix WINEARCH=$arch WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
}

windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}

# Makes the prefix on first use and starts a persistent server, which keeps
# every later Wine start cheap.
start_wine() {
    local settings=$wine_setup_dir/settings.reg
    local ready=$WINEPREFIX/formsplit-ready
    if [ ! -f "$ready" ]; then
        rm -rf "$WINEPREFIX"
        # Made by the first Wine program; the settings must be in the
        # registry before anything else runs, so the server is restarted
        # once they are.
        timeout 300 "$wine" regedit /S "$(windows_path "$settings")" 2>/dev/null ||
            { echo "wine: cannot make the prefix $WINEPREFIX" >&2; exit 2; }
        timeout 60 "$wineserver" -w
        touch "$ready"
    fi
    timeout 60 "$wineserver" -p
    timeout 60 "$wine" regedit /S "$(windows_path "$settings")"
}

stop_wine() {
    # Also ends any program that a failed case left waiting.
    timeout 60 "$wineserver" -k 2>/dev/null
}
