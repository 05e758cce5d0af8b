#!/bin/sh
# Pictures of the window as a user sees it: starts the logger simulator on a
# pty and the program under Xvfb, runs a download and a filter, and saves the
# three tabs and the settings dialog's tabs as PNG files.
#
#   tools/screenshots/take-screenshots.sh [BUILD_DIR] [OUT_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
out=${2:-$here/../../docs/screenshots}
mkdir -p "$out"
work=$(mktemp -d /tmp/vr30.XXXX)
sim_pid=""
xvfb_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

"$build/vr30-logger-sim" --link "$work/logger" --records 400 --sent-every 5 --tag-prefix "Sensor " \
    --name "BOILER-ROOM" --serial "VR30-004512" >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in 1 2 3 4 5 6 7 8 9 10; do [ -e "$work/logger" ] && break; sleep 0.2; done

printf '[CONNECTION]\r\ncomport=%s\r\ntimeout=1000\r\n[SETTINGS]\r\nchlog=-1\r\n' "$work/logger" >"$work/vr30-collector.ini"

# A first download from the command line registers the logger, so the
# window's device list (read at start) already holds it.
VR30_CONFIG_DIR=$work "$build/vr30-cli" download >/dev/null

# Then the Device tab after a run over a list of three loggers, two of which
# fail: one at an address nobody answers, one on a port that does not exist.
failed=$work/failed
mkdir -p "$failed"
printf '[DB]\r\ndbtype=access\r\ndbname=%s\r\n' "$work/DB.mdb" >"$failed/DB.ini"
printf '[CONNECTION]\r\ntimeout=200\r\n[LOGGERS]\r\ncount=3\r\nport1=%s\r\naddress1=1\r\nmodel1=VR30\r\nport2=%s\r\naddress2=2\r\nmodel2=VR30\r\nport3=/dev/ttyUSB-nonexistent\r\naddress3=1\r\nmodel3=VR30\r\n' \
    "$work/logger" "$work/logger" >"$failed/vr30-collector.ini"

shots() {
    VR30_CONFIG_DIR=$work "$@" "$build/tools/screenshots/vr30-screenshots" "$out" --download
    VR30_CONFIG_DIR=$failed "$@" "$build/tools/screenshots/vr30-screenshots" "$out" --failed-loggers
}
if command -v Xvfb >/dev/null 2>&1; then
    display=:$((90 + $$ % 100))
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 1
    shots env DISPLAY=$display QT_QPA_PLATFORM=xcb
else
    shots env QT_QPA_PLATFORM=offscreen
fi
