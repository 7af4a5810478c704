#!/bin/sh
# Runs a Windows program of the cross build under Wine, in the build's own
# Wine prefix, with Qt's libraries and the compiler's runtime on Wine's
# search path.
# Usage: wine_run.sh PREFIX FOLDERS PROGRAM [ARG...]   (FOLDERS: a:b:c)
#        wine_run.sh PREFIX FOLDERS --boot   (makes the prefix afresh)
set -eu
prefix="$1"
folders="$2"
shift 2
export WINEPREFIX="$prefix"
# Mono and Gecko cannot be downloaded here, and the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG="${WINEDEBUG:--all}"
# Z: is the whole Unix file system in a Wine prefix.
export WINEPATH="$(printf '%s' "$folders" | sed 's|:/|;Z:/|g; s|^|Z:|' | tr / '\\')"
if [ "$1" = --boot ]; then
  rm -rf "$prefix"
  mkdir -p "$prefix"
  wineboot -i
  wineserver -w
  exit 0
fi
exec wine "$@"
