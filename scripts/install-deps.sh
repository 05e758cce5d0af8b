#!/bin/sh
# Installs every Debian package that building, running, testing and packaging VR30 Collector needs.
# Idempotent and non-interactive: a second run installs nothing new.
set -eu

PACKAGES="
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-qpa-plugins
  qt6-charts-dev libqt6opengl6-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libqt6sql6-sqlite libqt6sql6-mysql libmariadb-dev
  libsqlite3-dev sqlite3 libcurl4-openssl-dev ca-certificates
  libmodbus-dev
  mariadb-server mariadb-client
  mosquitto mosquitto-clients libmosquitto-dev openssl prometheus
  xvfb xauth fonts-dejavu-core locales-all
  python3 python3-xlrd catdoc gnumeric
  systemd
  clang libclang-rt-14-dev
  dpkg-dev lintian desktop-file-utils appstream librsvg2-bin man-db
"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done

if [ -z "$missing" ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# policy-rc.d keeps the packages' own MariaDB, mosquitto and Prometheus services from starting: the tests run their own.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
fi
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
