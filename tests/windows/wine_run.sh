#!/bin/sh
# Runs a Windows program of the cross build under Wine, in the build's own
# Wine prefix, with Qt's libraries on Wine's search path.
# Usage: wine_run.sh PREFIX QT_BIN PROGRAM [ARG...]
#        wine_run.sh PREFIX QT_BIN --boot   (makes the prefix afresh)
set -eu
prefix="$1"
qt_bin="$2"
shift 2
export WINEPREFIX="$prefix"
# Mono and Gecko cannot be downloaded here, and the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEPATH="Z:$(printf '%s' "$qt_bin" | tr / '\\')"
if [ "$1" = --boot ]; then
  rm -rf "$prefix"
  mkdir -p "$prefix"
  wineboot -i
  wineserver -w
  exit 0
fi
exec wine "$@"
