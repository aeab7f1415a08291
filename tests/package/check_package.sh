#!/usr/bin/env bash
# The Debian package as a user's machine receives it, checked without
# installing it: nothing here writes outside WORK_DIR.
#
#   check_package.sh CPACK_CONFIG SOURCE_DIR WORK_DIR
#
# 1. builds the package with cpack into WORK_DIR;
# 2. its control fields: version, section, description, Recommends with the
#    Wayland platform plugin, and every Depends installed here at a version
#    that satisfies it, including the package of every library the binary
#    links;
# 3. its files: exactly the expected ones, owned by root, with Debian's
#    permissions, the binary stripped and without a library search path, the
#    icon drawn at each size it is filed under;
# 4. lintian, appstreamcli and desktop-file-validate on what it holds;
# 5. unpacks it with dpkg-deb -x into WORK_DIR/root and starts that binary on
#    its own Xvfb (plain X, no window manager) until the canvas and the
#    Pattern Maker show, and on its own headless weston, where it must show
#    the splash and the canvas through Wayland itself under its application
#    id; each time it must still run, and then stop on SIGTERM.
#
# Every failed check is reported; the test fails if any did. Logs stay in
# WORK_DIR for a developer to read.
set -uo pipefail

if [[ $# -ne 3 ]]; then
    echo "usage: $0 CPACK_CONFIG SOURCE_DIR WORK_DIR" >&2
    exit 2
fi
cpackConfig=$1
sourceDir=$(cd "$2" && pwd)
work=$3

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
# A failure after which nothing further can be checked.
abort() { echo "FAIL: $*" >&2; echo "== the package test FAILED" >&2; exit 1; }

# Every program used below is a listed one, and installed: otherwise stop at
# once, naming the package that provides it.
source "$sourceDir/tests/programs/programs.sh"
for tool in cpack dpkg-deb dpkg-query lintian appstreamcli desktop-file-validate readelf file \
    Xvfb xwininfo xprop weston; do
    program "$tool" >/dev/null || abort "the package test needs $tool"
done

rm -rf "$work"
mkdir -p "$work/out" "$work/root" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
work=$(cd "$work" && pwd)

# Everything started here stops when the test ends, however it ends.
children=()
cleanup()
{
    local pid
    for pid in "${children[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    return 0
}
trap cleanup EXIT

# wait_until SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds.
wait_until()
{
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# --- 1. The package ---------------------------------------------------------
echo "== Building the package"
# Under the strictest umask: what the package holds must not depend on the
# builder's.
(umask 077 && cpack --config "$cpackConfig" -B "$work/out") >"$work/cpack.log" 2>&1 \
    || abort "cpack failed: $(tail -n 20 "$work/cpack.log")"
shopt -s nullglob
debs=("$work"/out/*.deb)
shopt -u nullglob
[[ ${#debs[@]} -eq 1 ]] || abort "cpack should make one .deb, but made ${#debs[@]}: ${debs[*]}"
deb=${debs[0]}
pass "built $(basename "$deb")"

appId=$(sed -n 's/^set(QUORLITH_APP_ID "\(.*\)")$/\1/p' "$sourceDir/CMakeLists.txt")
version=$(sed -n 's/^project(Quorlith VERSION \([^ ]*\) .*/\1/p' "$sourceDir/CMakeLists.txt")
[[ -n $appId && -n $version ]] || abort "no application id or version found in $sourceDir/CMakeLists.txt"

# --- 2. Control fields ------------------------------------------------------
echo "== Control fields"
field() { dpkg-deb -f "$deb" "$1"; }
expect_field()
{
    local actual
    actual=$(field "$1")
    [[ $actual == "$2" ]] && pass "$1: $actual" || fail "$1 should be '$2', but is '$actual'"
}
expect_field Package quorlith
expect_field Version "$version"
expect_field Architecture "$(dpkg --print-architecture)"
expect_field Section graphics
expect_field Priority optional
expect_field Homepage https://quorlith.example.org/
[[ $(field Description | wc -l) -ge 3 ]] \
    || fail "the description should have a synopsis and a paragraph, but is: $(field Description)"

# The names in a relation field ("a (>= 1), b | c") one per line.
relation_names() { tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/:any//' -e 's/[[:space:]]//g' | sed '/^$/d'; }
recommends=$(field Recommends)
grep -qx qt6-wayland <<<"$(relation_names <<<"$recommends")" \
    && pass "Recommends $recommends" \
    || fail "Recommends should hold qt6-wayland, so Wayland sessions run the program natively, but is '$recommends'"

# satisfied "name (op version)": the package is installed here at such a version.
satisfied()
{
    local name op want status have
    read -r name op want <<<"$(sed -E 's/^ *([^ (]+) *(\(([<>=]+) *([^)]+)\))? *$/\1 \3 \4/' <<<"$1")"
    status=$(dpkg-query -W -f='${db:Status-Status} ${Version}\n' "$name" 2>/dev/null | head -n 1)
    read -r status have <<<"$status"
    [[ $status == installed ]] || return 1
    [[ -z $op ]] || dpkg --compare-versions "$have" "$op" "$want"
}
depends=$(field Depends)
[[ -n $depends ]] || fail "Depends is empty: dpkg-shlibdeps found no libraries"
IFS=',' read -ra clauses <<<"$depends"
for clause in "${clauses[@]}"; do
    clause=$(sed -e 's/^ *//' -e 's/ *$//' <<<"$clause")
    ok=false
    IFS='|' read -ra alternatives <<<"$clause"
    for alternative in "${alternatives[@]}"; do
        satisfied "$alternative" && ok=true
    done
    $ok && pass "Depends: $clause is satisfied here" \
        || fail "Depends: $clause is not satisfied on this machine"
done

# --- 3. Files ---------------------------------------------------------------
echo "== Files"
dpkg-deb -x "$deb" "$work/root" || abort "dpkg-deb -x could not unpack $deb"
binary=$work/root/usr/bin/quorlith

expected=(
    ./usr/bin/quorlith
    "./usr/share/applications/$appId.desktop"
    "./usr/share/metainfo/$appId.metainfo.xml"
    ./usr/share/doc/quorlith/copyright
    ./usr/share/doc/quorlith/changelog.gz
    ./usr/share/man/man1/quorlith.1.gz
)
# The icon at every size the sources draw it at.
iconSizes=()
for dir in "$sourceDir"/assets/icons/hicolor/*x*/; do
    size=$(basename "$dir")
    iconSizes+=("$size")
    expected+=("./usr/share/icons/hicolor/$size/apps/quorlith.png")
done
[[ ${#iconSizes[@]} -gt 0 ]] || fail "no icon sizes found under $sourceDir/assets/icons/hicolor"

# Regular files only: "mode owner path" per line.
listing=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv --numeric-owner \
    | awk '{ print $1, $2, $6 }')
actualFiles=$(awk '$1 ~ /^-/ { print $3 }' <<<"$listing" | sort)
expectedFiles=$(printf '%s\n' "${expected[@]}" | sort)
missing=$(comm -13 <(echo "$actualFiles") <(echo "$expectedFiles"))
extra=$(comm -23 <(echo "$actualFiles") <(echo "$expectedFiles"))
[[ -z $missing ]] && pass "the package holds all ${#expected[@]} expected files" \
    || fail "the package lacks:" $missing
[[ -z $extra ]] || fail "the package holds files it should not:" $extra

while read -r mode owner path; do
    [[ $owner == 0/0 ]] || fail "$path is owned by $owner, not root (0/0)"
    case $mode in
    d*) want=drwxr-xr-x ;;
    -*) [[ $path == ./usr/bin/* ]] && want=-rwxr-xr-x || want=-rw-r--r-- ;;
    *) fail "$path is neither a file nor a directory ($mode)"; continue ;;
    esac
    [[ $mode == "$want" ]] || fail "$path has mode $mode, not $want"
done <<<"$listing"
pass "owners and modes of $(wc -l <<<"$listing") entries checked"

if [[ -f $binary ]]; then
    readelf -S "$binary" | grep -Eq '\.(symtab|debug_info)\b' \
        && fail "the binary is not stripped: $(file -b "$binary")" || pass "the binary is stripped"
    readelf -d "$binary" | grep -Eq '\((RPATH|RUNPATH)\)' \
        && fail "the binary has a library search path: $(readelf -d "$binary" | grep -E 'R(UN)?PATH')" \
        || pass "the binary has no library search path"
    # Every library the binary links comes from a package in Depends.
    dependNames=$(relation_names <<<"$depends")
    for library in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        path=$(ldconfig -p | awk -v lib="$library" '$1 == lib { print $NF; exit }')
        [[ -n $path ]] || { fail "the binary links $library, which this machine lacks"; continue; }
        owner=$(dpkg-query -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1)
        [[ -n $owner ]] || owner=$(dpkg-query -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1)
        grep -qx "$owner" <<<"$dependNames" \
            && pass "$library comes from $owner, a dependency" \
            || fail "the binary links $library from '${owner:-no package}', which Depends does not name"
    done
fi

for size in "${iconSizes[@]}"; do
    icon=$work/root/usr/share/icons/hicolor/$size/apps/quorlith.png
    [[ -f $icon ]] || continue
    [[ $(file -b "$icon") == "PNG image data, ${size/x/ x }, "* ]] \
        && pass "icon $size" || fail "the $size icon is $(file -b "$icon")"
done

changelogVersion=$(zcat "$work/root/usr/share/doc/quorlith/changelog.gz" 2>/dev/null \
    | sed -n '1s/^quorlith (\([^)]*\)).*/\1/p')
[[ $changelogVersion == "$version" ]] && pass "changelog starts at $version" \
    || fail "the changelog's newest entry should be $version, but is '$changelogVersion'"

# --- 4. Validators ----------------------------------------------------------
echo "== lintian"
# Errors and warnings fail; the package's own overrides file (shipped in it)
# silences a tag only with a comment justifying it, which lintian prints.
if lintian --fail-on error,warning --display-info --show-overrides "$deb" >"$work/lintian.log" 2>&1; then
    pass "lintian: no errors or warnings"
else
    fail "lintian reports errors or warnings:"
fi
cat "$work/lintian.log"

echo "== AppStream"
metainfo=$work/root/usr/share/metainfo/$appId.metainfo.xml
desktop=$work/root/usr/share/applications/$appId.desktop
# --no-net: the homepage and the screenshot live on the project's web site,
# which a test must not depend on. --strict fails on any issue above the
# pedantic hints; --pedantic shows those too.
appstreamcli validate --no-net --strict --pedantic --explain "$metainfo" \
    && pass "appstreamcli validate" || fail "appstreamcli validate found issues in $metainfo"
# The tree as installed: the metainfo, its desktop entry and its icon together.
appstreamcli validate-tree --no-net "$work/root" \
    && pass "appstreamcli validate-tree" || fail "appstreamcli validate-tree found issues in the package"
desktop-file-validate "$desktop" && pass "desktop-file-validate" \
    || fail "desktop-file-validate found issues in $desktop"

# What the three names must agree on.
metainfoValue() { sed -n "s|.*<$1[^>]*>\(.*\)</$1>.*|\1|p" "$metainfo" | head -n 1; }
[[ $(metainfoValue id) == "$appId" ]] || fail "the metainfo's id is '$(metainfoValue id)', not $appId"
[[ $(metainfoValue launchable) == "$appId.desktop" ]] \
    || fail "the metainfo launches '$(metainfoValue launchable)', not $appId.desktop"
[[ $(metainfoValue binary) == quorlith ]] || fail "the metainfo provides '$(metainfoValue binary)', not quorlith"
releaseVersion=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
[[ $releaseVersion == "$version" ]] && pass "the newest release in the metainfo is $version" \
    || fail "the newest release in the metainfo is '$releaseVersion', not $version"
for key in Exec Icon; do
    value=$(sed -n "s/^$key=//p" "$desktop")
    [[ $value == quorlith ]] || fail "the desktop entry's $key is '$value', not quorlith"
done

# --- 5. The unpacked program ------------------------------------------------
# Its own home and runtime directory, so nothing it writes lands outside WORK_DIR.
runEnv=(env -i "PATH=$work/root/usr/bin:/usr/bin:/bin" "HOME=$work/home"
        "XDG_RUNTIME_DIR=$work/runtime" "XDG_CONFIG_HOME=$work/home/.config"
        "XDG_DATA_DIRS=$work/root/usr/share:/usr/share")

echo "== Starting the unpacked program on X11 (Xvfb, no window manager)"
source "$sourceDir/tests/xvfb.sh"
xvfb_pid=
start_xvfb "$work" 1280x800x24
started=$?
[[ -z $xvfb_pid ]] || children+=("$xvfb_pid")
((started == 0)) || abort "Xvfb did not start (log: $work/xvfb.log)"
display=$xvfb_display

"${runEnv[@]}" "DISPLAY=$display" QT_QPA_PLATFORM=xcb "$binary" >"$work/x11.log" 2>&1 &
program=$!
children=("$program" "${children[@]}")
window_named() { DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -Eo "^ +0x[0-9a-f]+ \"$1\"" | awk '{ print $1 }' | head -n 1; }
shows() { [[ -n $(window_named "$1") ]]; }
# The splash takes three seconds; the rest is a loaded machine's slack.
for name in Form1 "Pattern Maker"; do
    if wait_until 30 shows "$name"; then
        pass "the window \"$name\" appeared"
    else
        fail "the window \"$name\" did not appear within 30 s; windows: $(DISPLAY=$display xwininfo -root -tree | grep -c '"') named; log: $(tail -n 5 "$work/x11.log")"
    fi
done
canvas=$(window_named Form1)
if [[ -n $canvas ]]; then
    # The desktop entry's StartupWMClass is how X11 desktops find the entry.
    wmClass=$(DISPLAY=$display xprop -id "$canvas" WM_CLASS)
    startupClass=$(sed -n 's/^StartupWMClass=//p' "$desktop")
    grep -q "\"$startupClass\"" <<<"$wmClass" \
        && pass "the canvas's $wmClass matches StartupWMClass=$startupClass" \
        || fail "the canvas's $wmClass does not name the desktop entry's StartupWMClass '$startupClass'"
fi

# stop PID LOG: the program must still run (it ends only when the user says
# so), and must end on SIGTERM.
stop()
{
    if ! kill -0 "$1" 2>/dev/null; then
        wait "$1"
        fail "the program ended by itself with status $?; log: $(tail -n 5 "$2")"
        return
    fi
    kill -TERM "$1"
    gone() { ! kill -0 "$1" 2>/dev/null; }
    wait_until 10 gone "$1" && pass "the program stopped on SIGTERM" \
        || fail "the program did not stop within 10 s of SIGTERM"
    wait "$1" 2>/dev/null
}
stop "$program" "$work/x11.log"

echo "== Starting the unpacked program on Wayland (headless weston)"
"${runEnv[@]}" weston --no-config --backend=headless-backend.so --socket=quorlith-test \
    --width=1280 --height=800 --idle-time=0 >"$work/weston.log" 2>&1 &
children+=($!)
socket_exists() { [[ -S $work/runtime/quorlith-test ]]; }
wait_until 30 socket_exists || abort "weston did not start: $(tail -n 5 "$work/weston.log")"
# The Wayland protocol the program speaks, from the client library's own log.
"${runEnv[@]}" WAYLAND_DISPLAY=quorlith-test QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
    "$binary" >"$work/wayland.log" 2>&1 &
program=$!
children=("$program" "${children[@]}")
# libwayland writes an object as interface@id, from 1.23 on (Debian 13) as
# interface#id.
titled() { grep -q "xdg_toplevel[@#][0-9]*\.set_title(\"$1\")" "$work/wayland.log"; }
# The splash, then the canvas, which draws itself into a buffer. The Pattern
# Maker follows only when the compositor makes the canvas the active window,
# and a headless weston, having no keyboard, activates nothing.
for name in Quorlith Form1; do
    wait_until 30 titled "$name" && pass "the Wayland window \"$name\" appeared" \
        || fail "no Wayland window \"$name\" within 30 s; log: $(grep -v '^\[' "$work/wayland.log" | tail -n 5)"
done
grep -q "set_app_id(\"$appId\")" "$work/wayland.log" \
    && pass "the Wayland app id is $appId, the desktop entry's name" \
    || fail "the program's Wayland app id is not $appId: $(grep -o 'set_app_id([^)]*)' "$work/wayland.log" | sort -u)"
stop "$program" "$work/wayland.log"

if ((failures > 0)); then
    echo "== the package test FAILED: $failures failed checks (logs in $work)" >&2
    exit 1
fi
echo "== the package test passed"
