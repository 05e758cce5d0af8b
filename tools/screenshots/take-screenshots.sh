#!/bin/sh
# Pictures of the window as a user sees it: starts the logger simulator on a
# pty and the program under Xvfb, runs a download and a filter, and saves the
# three tabs and the settings dialog's tabs as PNG files; then the Device tab
# after a run over a list whose loggers partly fail, and the Data tab of three
# loggers on one bus, whose records share times and values, each in English
# and in Turkish.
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

display=""
if command -v Xvfb >/dev/null 2>&1; then
    display=:$((90 + $$ % 100))
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 1
fi
shoot() { # CONFIG_DIR ARGS...
    dir=$1
    shift
    if [ -n "$display" ]; then
        DISPLAY=$display QT_QPA_PLATFORM=xcb VR30_CONFIG_DIR=$dir "$build/tools/screenshots/vr30-screenshots" "$out" "$@"
    else
        QT_QPA_PLATFORM=offscreen VR30_CONFIG_DIR=$dir "$build/tools/screenshots/vr30-screenshots" "$out" "$@"
    fi
}
shoot "$work" --download

# The Device tab after a run over a list of three loggers, two of which fail:
# one at an address nobody answers, one on a port that does not exist.
failed=$work/failed
mkdir -p "$failed"
printf '[DB]\r\ndbtype=access\r\ndbname=%s\r\n' "$work/DB.mdb" >"$failed/DB.ini"
printf '[CONNECTION]\r\ntimeout=200\r\n[LOGGERS]\r\ncount=3\r\nport1=%s\r\naddress1=1\r\nmodel1=VR30\r\nport2=%s\r\naddress2=2\r\nmodel2=VR30\r\nport3=/dev/ttyUSB-nonexistent\r\naddress3=1\r\nmodel3=VR30\r\n' \
    "$work/logger" "$work/logger" >"$failed/vr30-collector.ini"
shoot "$failed" --failed-loggers

# Three loggers on one bus, the same records in each.
kill "$sim_pid" 2>/dev/null || true
bus=$work/bus
mkdir -p "$bus"
"$build/vr30-logger-sim" --link "$bus/logger" --records 40 --name "BOILER-ROOM" --serial "VR30-004512" \
    --tag-prefix "Boiler" --next --name "TANK-A" --serial "VR30-004513" --tag-prefix "Tank" \
    --next --name "PUMP-HOUSE" --serial "VR30-004514" --tag-prefix "Pump" >"$work/bus.out" 2>&1 &
sim_pid=$!
for _ in 1 2 3 4 5 6 7 8 9 10; do [ -e "$bus/logger" ] && break; sleep 0.2; done
printf '[CONNECTION]\r\ntimeout=1000\r\n' >"$bus/vr30-collector.ini"
for address in 1 2 3; do VR30_CONFIG_DIR=$bus "$build/vr30-cli" loggers add "$bus/logger" "$address" >/dev/null; done
VR30_CONFIG_DIR=$bus "$build/vr30-cli" download >/dev/null
for language in en tr; do
    printf '[CONNECTION]\r\ntimeout=1000\r\n[SETTINGS]\r\nlanguage=%s\r\n' "$language" >"$bus/vr30-collector.ini"
    shoot "$bus" --data-tab "tab-data-all-devices-$language"
done
