"""What scripts/setup decides on systems this machine is not: it runs against
a fake os-release and stubs of apt-get, apt-cache, dpkg-query, clang, id and
sudo, on a PATH of its own that holds only those and a few real tools. The
stub apt-get records its arguments (and DEBIAN_FRONTEND) to a file, so each
case checks what would be installed, or the message and exit status. Without
apt, the check of the build's needs runs the real CMake, compiler and
fontconfig, with Qt or the fonts hidden where a case says so. No network.
Usage: python3 setup_choices.py PATH/TO/scripts/setup"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

GAME = {"g++", "cmake", "make", "pkg-config", "qt6-base-dev", "libgl-dev", "libxcb1-dev",
        "libglib2.0-dev", "fonts-noto-cjk", "dbus"}

# Qt's private Wayland headers, which Debian packages apart from Qt 6.7 on,
# and the desktops the suite plays that Qt's text-input-v3 path on.
WAYLAND_PRIVATE = {"qt6-wayland-private-dev", "qt6-base-private-dev"}
NATIVE_INPUT = WAYLAND_PRIVATE | {"gnome-shell", "dconf-gsettings-backend", "kwin-wayland",
                                  "plasma-wayland-protocols", "libwayland-dev"}
# Ubuntu 24.04's Qt 6.4 has no package of private Wayland headers.
NOBLE_NOT_OFFERED = {"qt6-wayland-private-dev"}

RELEASES = {
    "noble": 'PRETTY_NAME="Ubuntu 24.04.1 LTS"\nNAME="Ubuntu"\nVERSION_ID="24.04"\n'
             "VERSION_CODENAME=noble\nID=ubuntu\nID_LIKE=debian\n",
    "mint": 'PRETTY_NAME="Linux Mint 22"\nNAME="Linux Mint"\nVERSION_ID="22"\n'
            "VERSION_CODENAME=wilma\nID=linuxmint\nID_LIKE=ubuntu\nUBUNTU_CODENAME=noble\n",
    "pop": 'PRETTY_NAME="Pop!_OS 24.04 LTS"\nNAME="Pop!_OS"\nVERSION_ID="24.04"\n'
           "VERSION_CODENAME=noble\nID=pop\nID_LIKE=\"ubuntu debian\"\n",
    "forky14": 'PRETTY_NAME="Debian GNU/Linux 14 (forky)"\nNAME="Debian GNU/Linux"\n'
               'VERSION_ID="14"\nVERSION_CODENAME=forky\nID=debian\n',
    "bookworm": 'PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nNAME="Debian GNU/Linux"\n'
                'VERSION_ID="12"\nVERSION_CODENAME=bookworm\nID=debian\n',
    "trixie": 'PRETTY_NAME="Debian GNU/Linux 13 (trixie)"\nNAME="Debian GNU/Linux"\n'
              'VERSION_ID="13"\nVERSION_CODENAME=trixie\nID=debian\n',
    "testing": 'PRETTY_NAME="Debian GNU/Linux forky/sid"\nNAME="Debian GNU/Linux"\n'
               "VERSION_CODENAME=forky\nID=debian\n",
    "fedora": 'PRETTY_NAME="Fedora Linux 41 (Workstation Edition)"\nNAME="Fedora Linux"\n'
              'VERSION_ID=41\nID=fedora\n',
}
UNTESTED_LINE = re.compile(r"^scripts/setup: (.+) is not one this game is tested on "
                           r"\(tested: Debian 12 bookworm, Debian 13 trixie, Debian testing\); going on\.$")

# Each case: the system (os-release, what dpkg has installed, what apt offers,
# the clang on PATH and the one apt would install, root or a user with or
# without sudo, apt or none) and what scripts/setup must do there.
#   absent: packages dpkg does not have ("all": nothing is installed)
#   not_offered: packages apt has no candidate for
#   after_update: packages apt has a candidate for only once apt-get update ran
#     (a fresh system's empty lists)
#   installs: the exact packages apt-get installs, or None when it installs nothing
#   includes / excludes: packages the install must or must not name
#   untested: the system named in the one line for an untested release, or None for no such line
#   messages: patterns that lines of stderr must match
#   listing: the indented lines of stderr (what is missing), one pattern each, in order
CASES = [
    dict(name="Ubuntu noble: the game's packages, under one line naming the tested releases",
         release="noble", args=["run"], absent="all", not_offered=NOBLE_NOT_OFFERED,
         installs=GAME, untested="Ubuntu 24.04.1 LTS"),
    dict(name="Linux Mint (ID_LIKE=ubuntu): what scripts/run asks for besides the game's",
         release="mint", args=["run", "qt6-wayland"], absent={"qt6-wayland"},
         installs={"qt6-wayland"}, untested="Linux Mint 22"),
    dict(name="Pop!_OS, not known at all: goes on",
         release="pop", args=["run"], absent={"cmake"}, installs={"cmake"}, untested="Pop!_OS 24.04 LTS"),
    dict(name="Debian 14, released after the tested ones: one line, goes on",
         release="forky14", args=["package"], absent={"dpkg-dev"}, installs={"dpkg-dev"},
         untested="Debian GNU/Linux 14 (forky)"),
    dict(name="Debian 12 with everything there: no line, apt not run",
         release="bookworm", args=["test"], absent=set(), clang="14.0.6", installs=None),
    dict(name="Debian 13 with clang 20 on PATH: its runtime, not that of apt's clang 19",
         release="trixie", args=["test"], absent={"libclang-rt-20-dev", "sway"}, clang="20.1.8",
         apt_clang=19, installs={"libclang-rt-20-dev", "sway"}),
    dict(name="Debian testing, no clang: clang and the runtime of the clang apt offers",
         release="testing", args=["test"], absent={"clang", "libclang-rt-21-dev"}, apt_clang=21,
         installs={"clang", "libclang-rt-21-dev"}),
    dict(name="Ubuntu noble, nothing installed: the test suite's packages, runtime of clang 18",
         release="noble", args=["test"], absent="all", apt_clang=18, not_offered=NOBLE_NOT_OFFERED,
         includes=GAME | {"xvfb", "orca", "clang", "libclang-rt-18-dev"},
         excludes={"libclang-rt-14-dev", "libclang-rt-19-dev", "debootstrap", "gnome-shell",
                   "qt6-base-private-dev"},
         untested="Ubuntu 24.04.1 LTS"),
    dict(name="Debian 13, fresh lists: Qt's private Wayland headers, and for the suite GNOME Shell and KWin",
         release="trixie", args=["test"], absent="all", apt_clang=19, after_update=NATIVE_INPUT,
         includes=GAME | NATIVE_INPUT | {"libclang-rt-19-dev", "sway"}),
    dict(name="Debian 13, the game alone: Qt's private Wayland headers, no desktops",
         release="trixie", args=["run"], absent="all", installs=GAME | WAYLAND_PRIVATE),
    dict(name="A clang apt has no runtime for: names it, installs nothing, fails",
         release="trixie", args=["test"], absent={"libclang-rt-22-dev", "orca"}, clang="22.1.0",
         not_offered={"libclang-rt-22-dev"}, installs=None, status=1,
         listing=[r"^  libclang-rt-22-dev: clang's sanitizer runtime"]),
    dict(name="No clang offered at all: names clang and its runtime, installs nothing, fails",
         release="noble", args=["test"], absent="all", not_offered={"clang"}, installs=None, status=1,
         untested="Ubuntu 24.04.1 LTS",
         listing=[r"^  libclang-rt-N-dev: clang's sanitizer runtime", r"^  clang: for the test suite"]),
    dict(name="Qt 6 not offered (Ubuntu without universe): names it, installs nothing, fails",
         release="noble", args=["run"], absent="all", not_offered={"qt6-base-dev", "fonts-noto-cjk"},
         installs=None, status=1, untested="Ubuntu 24.04.1 LTS",
         messages=[r"^scripts/setup: apt offers no package by these names, so nothing is installed:$"],
         listing=[r"^  qt6-base-dev: to build and run the game$", r"^  fonts-noto-cjk: to build and run the game$"]),
    dict(name="A user with sudo: apt-get runs through sudo, non-interactive",
         release="trixie", args=["run"], absent={"make"}, root=False, installs={"make"},
         through_sudo=True),
    dict(name="A user without sudo: says it needs root, installs nothing",
         release="trixie", args=["run"], absent={"make"}, root=False, sudo=False, installs=None,
         status=1, messages=[r"^scripts/setup: installing make needs root"]),
    dict(name="A mistyped mode: usage, nothing installed",
         release="trixie", args=["tests"], absent="all", installs=None, status=2,
         messages=[r"^Usage: scripts/setup"]),
    dict(name="No apt, everything there: installs nothing, goes on",
         release="fedora", args=["run"], apt=False, installs=None, untested="Fedora Linux 41 (Workstation Edition)"),
    dict(name="No apt, the test mode: the build's needs hold, one line that the suite's are not installed",
         release="fedora", args=["test"], apt=False, installs=None, untested="Fedora Linux 41 (Workstation Edition)",
         messages=[r"^scripts/setup: without apt these are not installed: the packages 'test' adds"]),
    dict(name="No apt, no Qt 6: names it and the README, fails",
         release="fedora", args=["run"], apt=False, hide_qt=True, installs=None, status=1,
         untested="Fedora Linux 41 (Workstation Edition)",
         listing=[r"^  Qt 6 Widgets and DBus"], messages=[r"README\.md"]),
    dict(name="No apt, no C++ compiler: names it, fails",
         release="fedora", args=["run"], apt=False, without={"c++"}, installs=None, status=1,
         untested="Fedora Linux 41 (Workstation Edition)",
         listing=[r"^  a C\+\+ compiler with C\+\+20", r"^  Qt 6 Widgets"]),
    dict(name="No apt, no Simplified Chinese face: names it, fails",
         release="fedora", args=["run"], apt=False, hide_fonts=True, installs=None, status=1,
         untested="Fedora Linux 41 (Workstation Edition)",
         listing=[r"^  fontconfig and a font with Simplified Chinese"], messages=[r"README\.md"]),
    dict(name="No apt and no CMake: names CMake, fails",
         release="fedora", args=["run"], apt=False, without={"cmake"}, installs=None, status=1,
         untested="Fedora Linux 41 (Workstation Edition)",
         listing=[r"^  CMake 3\.25 or later"]),
    dict(name="No apt and no make: CMake's own words, fails",
         release="fedora", args=["run"], apt=False, without={"make"}, installs=None, status=1,
         untested="Fedora Linux 41 (Workstation Edition)",
         listing=[r"^  CMake able to configure a project; it says: CMake Error.*build program"]),
]

# The real tools scripts/setup runs, linked into the case's PATH; cmake,
# fc-list and what the compiler calls by name only where apt is missing.
TOOLS = ["sh", "grep", "cut", "awk", "sed", "cat", "env", "mktemp", "rm"]
BUILD_TOOLS = ["cmake", "make", "c++", "as", "ld", "fc-list"]


def stub(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)


def shell_words(words):
    return " ".join(sorted(words))


def make_system(case, root):
    """Writes the case's os-release and PATH; returns the environment."""
    bin_dir = os.path.join(root, "bin")
    os.mkdir(bin_dir)
    for tool in TOOLS + (BUILD_TOOLS if not case.get("apt", True) else []):
        if tool in case.get("without", set()):
            continue
        real = shutil.which(tool)
        if real is None:
            raise SystemExit(f"setup_choices: {tool} is missing on this machine")
        os.symlink(real, os.path.join(bin_dir, tool))
    record = os.path.join(root, "apt-get.log")
    if case.get("apt", True):
        absent = case.get("absent", set())
        if absent == "all":
            installed_test = "exit 1"
        else:
            installed_test = f'case " {shell_words(absent)} " in *" $3 "*) exit 1 ;; esac'
        # dpkg-query -W -f='${Status}' PACKAGE
        stub(bin_dir, "dpkg-query", installed_test + '\nprintf "install ok installed"\n')
        not_offered = shell_words(case.get("not_offered", set()))
        after_update = shell_words(case.get("after_update", set()))
        apt_clang = case.get("apt_clang")
        clang_show = (f'printf "Package: clang\\nVersion: 1:{apt_clang}.0-1\\n'
                      f'Depends: clang-{apt_clang} (>= {apt_clang}~)\\n"' if apt_clang else "exit 100")
        stub(bin_dir, "apt-cache", f"""case "$1" in
  policy) shift
    for p in "$@"; do
      offered=yes
      case " {not_offered} " in *" $p "*) offered=no ;; esac
      case " {after_update} " in
        *" $p "*) grep -q "apt-get update" "{record}" 2>/dev/null || offered=no ;;
      esac
      case $offered in
        no) printf '%s:\\n  Installed: (none)\\n  Candidate: (none)\\n  Version table:\\n' "$p" ;;
        *) printf '%s:\\n  Installed: (none)\\n  Candidate: 1.0-1\\n  Version table:\\n     1.0-1 500\\n' "$p" ;;
      esac
    done ;;
  show) {clang_show} ;;
  *) exit 100 ;;
esac
""")
        stub(bin_dir, "apt-get", f'echo "DEBIAN_FRONTEND=${{DEBIAN_FRONTEND:-}} apt-get $*" >>"{record}"\n')
    if case.get("clang"):
        stub(bin_dir, "clang", f'[ "$1" = -dumpversion ] && echo {case["clang"]}\n')
    stub(bin_dir, "id", f'echo {0 if case.get("root", True) else 1000}\n')
    if case.get("sudo", True):
        # sudo starts the command with an environment of its own.
        stub(bin_dir, "sudo", f'echo sudo >>"{record}"\nexec env -i PATH="$PATH" "$@"\n')
    release = os.path.join(root, "os-release")
    with open(release, "w", encoding="utf-8") as f:
        f.write(RELEASES[case["release"]])
    env = {"PATH": bin_dir, "HOME": root, "TMPDIR": root, "LANG": "C.UTF-8",
           "TYPING_GAME_OS_RELEASE": release}
    if case.get("hide_qt"):
        # CMake's own switch: find_package(Qt6) finds nothing.
        os.remove(os.path.join(bin_dir, "cmake"))
        stub(bin_dir, "cmake", f'exec {shutil.which("cmake")} "$@" -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=TRUE\n')
    if case.get("hide_fonts"):
        conf = os.path.join(root, "fonts.conf")
        with open(conf, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0"?>\n<fontconfig><cachedir>' + root + "/fc</cachedir></fontconfig>\n")
        env["FONTCONFIG_FILE"] = conf
    return env, record


def installs(record):
    """The packages apt-get install named, and the lines of the record."""
    if not os.path.exists(record):
        return None, []
    with open(record, encoding="utf-8") as f:
        lines = f.read().splitlines()
    packages = None
    for line in lines:
        words = line.split()
        if "apt-get" in words and "install" in words:
            after = words[words.index("install") + 1:]
            packages = (packages or set()) | {w for w in after if not w.startswith("-")}
    return packages, lines


def check(case, script):
    """The faults of one case, as sentences; none when it holds."""
    with tempfile.TemporaryDirectory() as root:
        env, record = make_system(case, root)
        run = subprocess.run(["/bin/sh", script] + case["args"], env=env, cwd=root,
                             capture_output=True, text=True, timeout=300)
        packages, lines = installs(record)
    faults = []
    if run.returncode != case.get("status", 0):
        faults.append(f"exit status {run.returncode}, expected {case.get('status', 0)}")
    expected = case.get("installs", "any")
    if expected is None and packages is not None:
        faults.append(f"installed {sorted(packages)}, expected nothing")
    elif isinstance(expected, set) and packages != expected:
        faults.append(f"installed {sorted(packages) if packages else None}, expected {sorted(expected)}")
    for p in case.get("includes", set()) - (packages or set()):
        faults.append(f"did not install {p}")
    for p in case.get("excludes", set()) & (packages or set()):
        faults.append(f"installed {p}")
    if case.get("through_sudo"):
        if "sudo" not in lines:
            faults.append("apt-get did not run through sudo")
        if not any(line.startswith("DEBIAN_FRONTEND=noninteractive apt-get install") for line in lines):
            faults.append("apt-get install did not get DEBIAN_FRONTEND=noninteractive: " + repr(lines))
    stderr = run.stderr.splitlines()
    named = [m.group(1) for m in map(UNTESTED_LINE.match, stderr) if m]
    if case.get("untested") is None and named:
        faults.append(f"a line for an untested release: {named}")
    elif case.get("untested") is not None and named != [case["untested"]]:
        faults.append(f"the untested release's line named {named}, expected [{case['untested']!r}]")
    listing = [line for line in stderr if line.startswith("  ")]
    expected_listing = case.get("listing", [])
    if len(listing) != len(expected_listing) or not all(
            re.search(p, line) for p, line in zip(expected_listing, listing)):
        faults.append(f"listed {listing}, expected lines matching {expected_listing}")
    for pattern in case.get("messages", []):
        if not any(re.search(pattern, line) for line in stderr):
            faults.append(f"no line of stderr matches {pattern!r}")
    if faults:
        faults.append("stderr: " + run.stderr.strip().replace("\n", "\n    "))
    return faults


def main():
    script = os.path.abspath(sys.argv[1])
    failed = 0
    for case in CASES:
        faults = check(case, script)
        print(("FAIL " if faults else "PASS ") + case["name"])
        for fault in faults:
            print("    " + fault)
        failed += bool(faults)
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
