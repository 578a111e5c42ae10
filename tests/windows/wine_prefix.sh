#!/bin/sh
# A fresh Wine prefix for the runner's tests: no X server (the null graphics driver), a given DPI,
# and a wineserver kept running so that each test starts in a fraction of a second.
# Usage: wine_prefix.sh setup PREFIX DPI | wine_prefix.sh cleanup PREFIX
set -eu
action=$1
export WINEPREFIX=$2
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

case "$action" in
  setup)
    [ -n "${WINEPREFIX#/}" ] || exit 2
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    # Wine's first process starts services that inherit the standard streams: keep them off ours.
    wineboot -i </dev/null >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$3" /f </dev/null >/dev/null 2>&1
    wineserver -k 2>/dev/null || true
    wineserver -p </dev/null >/dev/null 2>&1
    wine cmd /c exit 0 </dev/null >/dev/null 2>&1
    ;;
  cleanup)
    wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: $0 setup PREFIX DPI | cleanup PREFIX" >&2
    exit 2
    ;;
esac
