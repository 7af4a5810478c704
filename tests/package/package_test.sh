#!/bin/sh
# The Debian package from end to end. scripts/package makes it; its control
# fields and file list are the game's; lintian finds no error; the desktop entry
# and the AppStream metadata validate and name each other. Then it is installed
# with apt-get (which resolves its dependencies), the installed game opens its
# window on an Xvfb of its own and Esc ends it with exit code 0 (the smoke
# test's checks), and a purge leaves nothing of it behind.
# Installs and purges typing-game on this machine: needs root or sudo, and
# refuses to run while typing-game is installed.
# Usage: tests/package/package_test.sh
set -eu
cd "$(dirname "$0")/../.."
repo=$PWD
started=$(date +%s)

fail() { echo "package: FAIL: $*"; exit 1; }
say() { echo "package: $*"; }

for tool in dpkg-deb dpkg-parsechangelog lintian appstreamcli desktop-file-validate apt-get python3; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (scripts/setup test installs it)"
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
status=$(dpkg-query -W -f='${db:Status-Status}' typing-game 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] \
  || fail "typing-game is on this machine already ($status); this test installs and purges it, so purge it first"

work=$(mktemp -d)
installed=""
cleanup() {
  # A failure after the install must not leave the package on the machine.
  if [ -n "$installed" ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -q typing-game >"$work/cleanup.log" 2>&1 \
      || echo "package: could not purge typing-game: $(cat "$work/cleanup.log")"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- Making the package ----------------------------------------------------
build=build-package
BUILD_DIR=$build scripts/package >"$work/package.log" 2>&1 || { cat "$work/package.log"; fail "scripts/package failed"; }
set -- "$build"/deb/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "scripts/package left $# packages in $build/deb: $*"
deb="$repo/$1"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
say "made $1 ($(stat -c %s "$deb") bytes), project version $version"

# --- Control fields ----------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = typing-game ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version '$(field Version)' is not the project's $version"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)', not games"
[ "$(field Priority)" = optional ] || fail "Priority is '$(field Priority)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
field Maintainer | grep -Eq '^.+ <[^ @]+@[^ @]+>$' || fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
depends=$(field Depends)
# The libraries come from dpkg-shlibdeps, under the names of this release's
# packages that hold them (Debian 13 has libqt6core6t64 where 12 has
# libqt6core6); the font is ours to name.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for library in libc.so.6 libQt6Core.so.6 libQt6Gui.so.6 libQt6Widgets.so.6; do
  holder=$(dpkg -S "$multiarch/$library" 2>/dev/null \
    | awk -F': ' -v tail="$multiarch/$library" 'substr($2, length($2) - length(tail) + 1) == tail { sub(/:.*/, "", $1); print $1; exit }')
  [ -n "$holder" ] || fail "no installed package holds $multiarch/$library"
  case "$depends" in *"$holder (>= "*) ;; *) fail "Depends lacks '$holder (>= ': $depends" ;; esac
done
case "$depends" in *fonts-noto-cjk*) ;; *) fail "Depends lacks 'fonts-noto-cjk': $depends" ;; esac
synopsis=$(field Description | head -n 1)
long_lines=$(field Description | tail -n +2 | grep -c .)
[ -n "$synopsis" ] && [ "${#synopsis}" -le 80 ] || fail "the synopsis '$synopsis' is empty or too long"
[ "$long_lines" -ge 4 ] || fail "the long description has $long_lines lines"
say "control: $(field Package) $(field Version) $(field Architecture), section $(field Section)"
say "Depends: $depends"
say "Suggests: $(field Suggests)"

# --- Files -------------------------------------------------------------------
dpkg-deb -c "$deb" >"$work/contents"
awk '$2 != "root/root" { print }' "$work/contents" >"$work/not-root"
[ ! -s "$work/not-root" ] || fail "entries not owned by root: $(cat "$work/not-root")"
awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' "$work/contents" | sort >"$work/files"
desktop=$(grep '^/usr/share/applications/.*\.desktop$' "$work/files" || true)
[ "$(printf '%s\n' "$desktop" | grep -c .)" -eq 1 ] || fail "not one desktop entry: $desktop"
id=$(basename "$desktop" .desktop)
sort >"$work/expected" <<EOF
/usr/games/typing-game
/usr/share/applications/$id.desktop
/usr/share/doc/typing-game/changelog.gz
/usr/share/doc/typing-game/copyright
/usr/share/icons/hicolor/64x64/apps/typing-game.png
/usr/share/icons/hicolor/scalable/apps/typing-game.svg
/usr/share/man/man6/typing-game.6.gz
/usr/share/metainfo/$id.metainfo.xml
EOF
diff -u "$work/expected" "$work/files" >"$work/files.diff" || fail "the package's files differ from the expected list:
$(cat "$work/files.diff")"
grep -q '^-rwxr-xr-x .* \./usr/games/typing-game$' "$work/contents" || fail "/usr/games/typing-game is not mode 755"
say "files: the game, its desktop entry $id.desktop, two icons, metainfo, manual, copyright, changelog"

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root$desktop" >"$work/desktop.out" 2>&1 || true
[ ! -s "$work/desktop.out" ] || fail "desktop-file-validate: $(cat "$work/desktop.out")"
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.out" 2>&1 \
  || fail "appstreamcli validate: $(cat "$work/appstream.out")"
say "appstreamcli: $(tail -n 1 "$work/appstream.out")"
gzip -dc "$root/usr/share/doc/typing-game/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] \
  || fail "the changelog's newest entry is not version $version"

# What the metainfo, the desktop entry and the package say of each other.
python3 - "$root" "$id" "$version" <<'EOF' || fail "the metainfo and the desktop entry do not agree"
import configparser, os, sys
import xml.etree.ElementTree as ET

root, cid, version = sys.argv[1:]
problems = []
def check(ok, what):
    if not ok:
        problems.append(what)

entry = configparser.ConfigParser(interpolation=None)
entry.optionxform = str
entry.read(os.path.join(root, "usr/share/applications", cid + ".desktop"), encoding="utf-8")
entry = entry["Desktop Entry"]
command = entry["Exec"].split()[0]
check(os.path.isfile(os.path.join(root, "usr/games", command)), f"Exec {command} is not in /usr/games")
check(entry.get("Categories", "").split(";")[0] == "Game", "the menu category is not Game")
icon = entry["Icon"]
for size in ("scalable/apps/" + icon + ".svg", "64x64/apps/" + icon + ".png"):
    check(os.path.isfile(os.path.join(root, "usr/share/icons/hicolor", size)), f"no icon {size}")

XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
def untranslated(parent, tag):
    return [e for e in parent.findall(tag) if e.get(XML_LANG) is None]

meta = ET.parse(os.path.join(root, "usr/share/metainfo", cid + ".metainfo.xml")).getroot()
check(meta.get("type") == "desktop-application", "not a desktop-application")
check(meta.findtext("id") == cid, f"id {meta.findtext('id')} is not the desktop entry's {cid}")
launch = meta.find("launchable[@type='desktop-id']")
check(launch is not None and launch.text == cid + ".desktop", "the launchable is not the desktop entry")
check(meta.findtext("name") == entry["Name"], "the name is not the desktop entry's")
check(meta.findtext("provides/binary") == command, "provides/binary is not the Exec command")
for tag in ("summary", "description/p"):
    check(len(untranslated(meta, tag)) >= 1 and all(e.text and e.text.strip() for e in untranslated(meta, tag)),
          f"no {tag}")
shots = meta.findall("screenshots/screenshot")
check(len(shots) >= 2, f"{len(shots)} screenshots")
for shot in shots:
    check(len(untranslated(shot, "caption")) == 1 and untranslated(shot, "caption")[0].text,
          "a screenshot without a caption")
    image = shot.findtext("image") or ""
    check(image.startswith("https://") and image.endswith(".png"), f"screenshot image {image!r}")
check(meta.find("content_rating[@type='oars-1.1']") is not None, "no OARS content rating")
check("Game" in [c.text for c in meta.findall("categories/category")], "no Game category")
releases = meta.findall("releases/release")
check(bool(releases) and releases[0].get("version") == version,
      f"the newest release is not the package's version {version}")
check(bool(releases) and bool(releases[0].get("date")), "the newest release has no date")

for problem in problems:
    print("package: metainfo/desktop entry: " + problem)
sys.exit(1 if problems else 0)
EOF

lintian "$deb" >"$work/lintian.out" 2>&1 || { cat "$work/lintian.out"; fail "lintian reports errors"; }
grep -v '^running with root privileges' "$work/lintian.out" | sed 's/^/package: lintian: /' || true
say "lintian: no errors"

# --- Installing, running, purging -------------------------------------------
# The file system outside home directories before the install: after the purge
# nothing may be there that was not before, unless another package owns it
# (another engineer's apt-get may run meanwhile). apt's and dpkg's own records
# and logs, and caches that triggers rebuild, are left out.
snapshot() {
  find /usr /etc /opt /srv /var -xdev \( -path /var/log -o -path /var/lib/dpkg -o -path /var/lib/apt \
      -o -path /var/cache/apt -o -path /var/cache/debconf -o -path /var/cache/man -o -path /var/tmp \
      -o -path /var/backups -o -path /var/spool -o -path /var/mail \) -prune -o -print 2>/dev/null \
    | LC_ALL=C sort
}
[ ! -e /usr/games/typing-game ] || fail "/usr/games/typing-game exists before the install"
snapshot >"$work/before"

installed=yes
(cd "$(dirname "$deb")" && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "./$(basename "$deb")") \
  >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "apt-get install failed"; }
[ "$(dpkg-query -W -f='${db:Status-Abbrev}${Version}' typing-game)" = "ii $version" ] \
  || fail "after apt-get install: $(dpkg-query -W -f='${db:Status-Abbrev}${Version}' typing-game)"
$sudo dpkg --verify typing-game >"$work/verify.out" 2>&1 || true
[ ! -s "$work/verify.out" ] || fail "dpkg --verify: $(cat "$work/verify.out")"
while read -r path; do
  [ -e "$path" ] || fail "$path is missing after the install"
done <"$work/files"
# A Debian desktop session's PATH finds the menu entry's command in /usr/games.
found=$(PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games command -v typing-game)
[ "$found" = /usr/games/typing-game ] || fail "the menu entry's command typing-game is '$found'"
say "installed with apt-get: $(dpkg-query -W -f='${Package} ${Version}, ${Installed-Size} KiB' typing-game)"

mkdir -m 0700 "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
  XDG_DATA_HOME="$work/home/.local/share" \
  sh tests/smoke/window_smoke.sh /usr/games/typing-game >"$work/smoke.log" 2>&1 \
  || { cat "$work/smoke.log"; fail "the installed game did not open its window and end with Esc"; }
sed 's/^smoke: /package: installed game: /' "$work/smoke.log"

DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -q typing-game >"$work/purge.log" 2>&1 \
  || { cat "$work/purge.log"; fail "apt-get purge failed"; }
installed=""
status=$(dpkg-query -W -f='${db:Status-Status}' typing-game 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "after the purge dpkg still has typing-game ($status)"
for file in /var/lib/dpkg/info/typing-game.*; do
  [ ! -e "$file" ] || fail "dpkg keeps $file after the purge"
done
snapshot | LC_ALL=C comm -13 "$work/before" - >"$work/new"
while read -r path; do
  dpkg-query -S "$path" >/dev/null 2>&1 || echo "$path"
done <"$work/new" >"$work/left"
[ ! -s "$work/left" ] || fail "left behind after the purge: $(cat "$work/left")"
say "purged: no file or directory of it is left"
say "PASS in $(($(date +%s) - started)) s"
