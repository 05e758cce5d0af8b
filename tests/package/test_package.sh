#!/bin/sh
# The Debian package end to end, on the machine itself: build it
# (scripts/package.sh), check it with lintian and the desktop, AppStream and
# manual page checkers, install it with apt, run what it installed (a download
# from the installed simulator, the service's user doing the same, the window
# on the offscreen platform), remove it, purge it, and look for anything of it
# left behind. Installing needs root; on a machine that already has the
# package or a service user "vr30" of its own the test stays away from them.
set -eu
cd "$(dirname "$0")/../.."
root=$(pwd)

say() { echo "test_package: $*"; }
fail() {
    echo "test_package: FAIL: $*" >&2
    exit 1
}

if [ "$(id -u)" -ne 0 ]; then
    say "SKIPPED: installing and purging a package needs root (CI runs as root)"
    exit 0
fi
if dpkg-query -W -f='${Status}' vr30-collector 2>/dev/null | grep -q "ok installed" ||
    getent passwd vr30 >/dev/null || [ -e /var/lib/vr30-collector ]; then
    say "SKIPPED: vr30-collector, the user vr30 or /var/lib/vr30-collector exists here; purging would delete them"
    exit 0
fi

work=$(mktemp -d /tmp/vr30-package-test.XXXXXX)
chmod 0755 "$work"
pids=""
cleanup() {
    for pid in $pids; do
        kill "$pid" 2>/dev/null || true
    done
    if dpkg-query -W -f='${Status}' vr30-collector 2>/dev/null | grep -q installed; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq vr30-collector >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Starts the installed simulator with 50 records (as user $1, "" for root)
# and sets $port to its pseudo-terminal once it serves, $simulator to its pid.
start_simulator() {
    out="$work/simulator-${1:-root}.out"
    if [ -n "$1" ]; then
        setpriv --reuid="$1" --regid="$1" --init-groups /usr/bin/vr30-logger-sim --records 50 >"$out" 2>&1 &
    else
        /usr/bin/vr30-logger-sim --records 50 >"$out" 2>&1 &
    fi
    simulator=$!
    pids="$pids $simulator"
    for _ in $(seq 100); do
        if [ -s "$out" ]; then
            port=$(head -n 1 "$out")
            return 0
        fi
        sleep 0.1
    done
    fail "the installed simulator printed no port: $(cat "$out")"
}

stop_simulator() {
    kill "$simulator"
    wait "$simulator" || true
}

# --- Build and check the package file --------------------------------------
sh scripts/package.sh
set -- dist/vr30-collector_*.deb
[ $# -eq 1 ] || fail "expected one package in dist/, found: $*"
deb="$root/$1"
version=$(sed -n 's/^project(vr30-collector VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
case "$(basename "$deb")" in
vr30-collector_"$version"-*_"$(dpkg --print-architecture)".deb) ;;
*) fail "package name $(basename "$deb") does not carry version $version and the architecture" ;;
esac

say "lintian $(basename "$deb")"
lintian --fail-on error --display-info "$deb" >"$work/lintian.txt" 2>&1 || {
    cat "$work/lintian.txt"
    fail "lintian reports errors"
}
sed 's/^/  lintian: /' "$work/lintian.txt"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in adduser libqt6sql6-sqlite libqt6sql6-mysql qt6-qpa-plugins libqt6widgets6 libqt6serialport6 libcurl4; do
    echo "$depends" | tr ',' '\n' | sed 's/^ *//' | grep -q "^$needed\b" || fail "Depends lacks $needed: $depends"
done

# What the desktop, AppStream and man-db tools say of the files as packaged.
dpkg-deb -x "$deb" "$work/unpacked"
app_id=$(sed -n 's/^set(VR30_APP_ID "\(.*\)")$/\1/p' CMakeLists.txt)
for f in usr/bin/vr30-collector usr/bin/vr30-cli usr/bin/vr30-logger-sim \
    "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
    usr/share/icons/hicolor/scalable/apps/vr30-collector.svg \
    usr/share/icons/hicolor/16x16/apps/vr30-collector.png usr/share/icons/hicolor/256x256/apps/vr30-collector.png \
    usr/share/man/man1/vr30-collector.1.gz usr/share/man/man1/vr30-cli.1.gz usr/share/man/man1/vr30-logger-sim.1.gz \
    lib/systemd/system/vr30-collect.service lib/systemd/system/vr30-collect.timer \
    usr/share/doc/vr30-collector/copyright usr/share/doc/vr30-collector/changelog.Debian.gz; do
    [ -f "$work/unpacked/$f" ] || fail "the package lacks /$f"
done
desktop-file-validate "$work/unpacked/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
grep -qx "Icon=vr30-collector" "$work/unpacked/usr/share/applications/$app_id.desktop" || fail "desktop entry's icon"
appstreamcli validate --no-net "$work/unpacked/usr/share/metainfo/$app_id.metainfo.xml" >"$work/appstream.txt" 2>&1 || {
    cat "$work/appstream.txt"
    fail "appstreamcli validate"
}
# The metainfo's screenshots are the pictures the package brings, and its
# keywords the desktop entry's.
metainfo="$work/unpacked/usr/share/metainfo/$app_id.metainfo.xml"
shots=$(sed -n 's|.*<image>.*/\([^/<]*\)</image>.*|\1|p' "$metainfo")
[ -n "$shots" ] || fail "the metainfo names no screenshot"
for shot in $shots; do
    [ -s "$work/unpacked/usr/share/vr30-collector/screenshots/$shot" ] || fail "the package lacks the screenshot $shot"
done
metainfo_keywords=$(sed -n 's|.*<keyword>\(.*\)</keyword>.*|\1|p' "$metainfo" | paste -sd';')
desktop_keywords=$(sed -n 's/^Keywords=\(.*\);$/\1/p' "$work/unpacked/usr/share/applications/$app_id.desktop")
[ "$metainfo_keywords" = "$desktop_keywords" ] || fail "metainfo keywords '$metainfo_keywords' differ from the desktop entry's '$desktop_keywords'"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
case "$maintainer" in
    "VR30 Collector project <"*@*">") ;;
    *) fail "Maintainer field: $maintainer" ;;
esac
for page in "$work"/unpacked/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
say "package file checked"

# --- Install ----------------------------------------------------------------
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" >"$work/apt-install.txt" 2>&1 || {
    cat "$work/apt-install.txt"
    fail "apt-get install"
}
dpkg -L vr30-collector >"$work/files.txt"
say "installed $(wc -l <"$work/files.txt") paths"

id -nG vr30 | tr ' ' '\n' | grep -qx dialout || fail "user vr30 is not in group dialout: $(id vr30)"
[ "$(getent passwd vr30 | cut -d: -f6)" = /var/lib/vr30-collector ] || fail "home of vr30: $(getent passwd vr30)"
[ "$(stat -c '%a %U %G' /var/lib/vr30-collector)" = "750 vr30 vr30" ] ||
    fail "/var/lib/vr30-collector is $(stat -c '%a %U %G' /var/lib/vr30-collector)"
[ "$(systemctl is-enabled vr30-collect.timer 2>/dev/null || true)" = disabled ] ||
    fail "vr30-collect.timer is $(systemctl is-enabled vr30-collect.timer 2>&1 || true), not disabled"
systemd-analyze verify /lib/systemd/system/vr30-collect.service /lib/systemd/system/vr30-collect.timer \
    >"$work/verify.txt" 2>&1 || {
    cat "$work/verify.txt"
    fail "systemd-analyze verify of the installed units"
}
# A second configure (a reinstall, an upgrade) finds the user and the folder there.
apt-get install -y -qq --reinstall "$deb" >"$work/apt-reinstall.txt" 2>&1 || {
    cat "$work/apt-reinstall.txt"
    fail "apt-get install --reinstall"
}

# --- Run what was installed ---------------------------------------------------
unset VR30_CONFIG_DIR XDG_CONFIG_HOME
for program in vr30-cli vr30-collector vr30-logger-sim; do
    [ "$(command -v $program)" = /usr/bin/$program ] || fail "$program is not /usr/bin/$program"
    [ "$($program --version)" = "$program $version" ] || fail "$program --version says $($program --version)"
done
vr30-cli --help >"$work/help.txt" || fail "vr30-cli --help exit status $?"
grep -q "^Usage: vr30-cli" "$work/help.txt" || fail "vr30-cli --help: $(cat "$work/help.txt")"

# A download from the installed simulator into a fresh configuration folder.
start_simulator ""
mkdir "$work/try"
printf '[CONNECTION]\ncomport=%s\ntimeout=1000\n' "$port" >"$work/try/vr30-collector.ini"
vr30-cli --config-dir "$work/try" download >"$work/download.txt" 2>&1 || {
    cat "$work/download.txt"
    fail "vr30-cli download from the installed simulator"
}
vr30-cli --config-dir "$work/try" export "$work/try/records.csv" --limit 0 >/dev/null ||
    fail "vr30-cli export"
[ "$(wc -l <"$work/try/records.csv")" -eq 51 ] || fail "records.csv holds $(wc -l <"$work/try/records.csv") lines, not 51"
stop_simulator
say "downloaded and exported 50 records"

# The service's user in the service's folder: what vr30-collect.service runs,
# with a download in place of collect (no cloud here).
start_simulator vr30
printf '[CONNECTION]\ncomport=%s\ntimeout=1000\n' "$port" >/var/lib/vr30-collector/vr30-collector.ini
chown vr30:vr30 /var/lib/vr30-collector/vr30-collector.ini
setpriv --reuid=vr30 --regid=vr30 --init-groups vr30-cli --config-dir /var/lib/vr30-collector download >"$work/service.txt" 2>&1 || {
    cat "$work/service.txt"
    fail "vr30-cli download as user vr30 in /var/lib/vr30-collector"
}
[ -f /var/lib/vr30-collector/DB.mdb ] || fail "no database in /var/lib/vr30-collector"
# A process of the user would keep the purge from deleting it.
stop_simulator

# A port the user may not open names the group that may, and how to join it.
: >"$work/ttyDenied"
chown root:dialout "$work/ttyDenied"
chmod 0660 "$work/ttyDenied"
mkdir "$work/denied"
printf '[CONNECTION]\ncomport=%s\n' "$work/ttyDenied" >"$work/denied/vr30-collector.ini"
chown -R nobody "$work/denied"
status=0
setpriv --reuid=nobody --regid=nogroup --init-groups vr30-cli --config-dir "$work/denied" download >"$work/denied.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "download from a port without access: exit status $status"
# shellcheck disable=SC2016 # the text shows $USER as it stands
grep -qF 'sudo usermod -aG dialout $USER' "$work/denied.txt" || fail "no dialout hint: $(cat "$work/denied.txt")"

# The window, started as from the desktop entry: an installed program keeps its
# files in the user's ~/.config/vr30-collector, even root's, never in /usr/bin.
stray="/usr/bin/vr30-collector.ini /usr/bin/DB.ini /usr/bin/DB.mdb /usr/bin/DB.mdb-shm /usr/bin/DB.mdb-wal /usr/bin/Log.TXT"
for f in $stray; do
    [ ! -e "$f" ] || fail "$f exists before the window runs; remove it"
done
mkdir "$work/home"
HOME="$work/home" QT_QPA_PLATFORM=offscreen vr30-collector >"$work/window.txt" 2>&1 &
window=$!
pids="$pids $window"
sleep 3
kill -0 "$window" 2>/dev/null || {
    cat "$work/window.txt"
    fail "the installed window ended on its own within 3 s"
}
kill -TERM "$window"
status=0
wait "$window" 2>/dev/null || status=$?
[ "$status" -eq 143 ] || [ "$status" -eq 0 ] || {
    cat "$work/window.txt"
    fail "the window's exit status after SIGTERM: $status"
}
written=""
for f in $stray; do
    if [ -e "$f" ]; then
        written="$written $f"
        rm -f "$f"
    fi
done
[ -z "$written" ] || fail "the window wrote (now removed):$written"
for f in vr30-collector.ini DB.mdb; do
    [ -f "$work/home/.config/vr30-collector/$f" ] ||
        fail "the window made no $f in ~/.config/vr30-collector: $(ls -la "$work/home/.config/vr30-collector" 2>&1)"
done
say "the window ran for 3 s with its files in ~/.config/vr30-collector"

# --- Remove, then purge --------------------------------------------------------
# An administrator enabled the timer; neither a removal nor a purge may trip on that.
systemctl enable vr30-collect.timer >/dev/null 2>&1 || fail "systemctl enable vr30-collect.timer"
apt-get remove -y -qq vr30-collector >"$work/apt-remove.txt" 2>&1 || {
    cat "$work/apt-remove.txt"
    fail "apt-get remove"
}
[ ! -e /usr/bin/vr30-cli ] || fail "apt-get remove left /usr/bin/vr30-cli"
[ -f /var/lib/vr30-collector/DB.mdb ] || fail "apt-get remove deleted the service's data"
getent passwd vr30 >/dev/null || fail "apt-get remove deleted the user vr30"

apt-get purge -y -qq vr30-collector >"$work/apt-purge.txt" 2>&1 || {
    cat "$work/apt-purge.txt"
    fail "apt-get purge"
}
[ ! -e /var/lib/vr30-collector ] || fail "apt-get purge left /var/lib/vr30-collector"
! getent passwd vr30 >/dev/null || fail "apt-get purge left the user vr30"
! getent group vr30 >/dev/null || fail "apt-get purge left the group vr30"
[ ! -L /etc/systemd/system/timers.target.wants/vr30-collect.timer ] || fail "apt-get purge left the timer's enable link"
left=""
while IFS= read -r path; do
    if [ -d "$path" ]; then
        # A folder may stay when something else lives in it or another package
        # owns it (/lib is a link to /usr/lib on a merged-/usr system).
        [ -n "$(ls -A "$path")" ] || dpkg-query -S "$path" >/dev/null 2>&1 || left="$left $path"
    elif [ -e "$path" ] || [ -L "$path" ]; then
        left="$left $path"
    fi
done <"$work/files.txt"
[ -z "$left" ] || fail "left after the purge:$left"
[ -f "$work/home/.config/vr30-collector/DB.mdb" ] || fail "the purge touched the user's configuration"
say "removed and purged; nothing of the package is left but the user's configuration"
say "PASSED"
