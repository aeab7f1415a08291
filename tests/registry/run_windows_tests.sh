#!/bin/sh
# Runs the registry layer's Windows tests under wine, against wine's own
# registry in a prefix of their own.
#
#   run_windows_tests.sh <wine> <wineserver> <tests.exe> <prefix folder>
#
# The prefix is made once (wineboot takes a while) and kept for later runs;
# the test values are written afresh each time. No X display is used.
set -eu

wine=$1
wineserver=$2
tests=$3
export WINEPREFIX=$4
export WINEDEBUG=-all
# No Mono or Gecko installer prompts while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

ready=$WINEPREFIX/.quorlith-ready
if [ ! -f "$ready" ]; then
    echo "Making the wine prefix $WINEPREFIX (once per build folder)"
    rm -rf "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1
    "$wineserver" --wait
    touch "$ready"
fi

# One server for every command below instead of one each.
"$wineserver" --persistent
trap '"$wineserver" --kill >/dev/null 2>&1 || true' EXIT INT TERM

# Each value is written by a `reg add` of its own, all at the same time; each
# wine process takes a moment to start.
pids=
add() { # key value type [data]
    if [ $# -ge 4 ]; then
        "$wine" reg add "HKLM\\$1" /v "$2" /t "$3" /d "$4" /f >/dev/null &
    else
        "$wine" reg add "HKLM\\$1" /v "$2" /t "$3" /f >/dev/null &
    fi
    pids="$pids $!"
}

tests_key='SOFTWARE\Quorlith Tests'
"$wine" reg delete "HKLM\\$tests_key" /f >/dev/null 2>&1 || true
add "$tests_key" Text REG_SZ 'C:\Tools\msinfo32.exe'
add "$tests_key" Empty REG_SZ ''
add "$tests_key" Fits REG_SZ "$(printf '%1023s' '' | tr ' ' F)"
add "$tests_key" Long REG_SZ "$(printf '%1500s' '' | tr ' ' L)"
add "$tests_key" Number REG_DWORD 0x12345
add "$tests_key" Bytes REG_DWORD 0x0A0B0C0D
add "$tests_key" Expandable REG_EXPAND_SZ '%SystemRoot%\x'
add "$tests_key" Nothing REG_BINARY
add 'SOFTWARE\Microsoft\Shared Tools\MSINFO' PATH REG_SZ \
    'C:\Program Files\Common Files\Microsoft Shared\MSInfo\msinfo32.exe'
add 'SOFTWARE\Microsoft\Shared Tools Location' MSINFO REG_SZ \
    'C:\Program Files\Common Files\Microsoft Shared\MSInfo'
for pid in $pids; do
    wait "$pid"
done

"$wine" "$tests"
