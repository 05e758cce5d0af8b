#!/bin/sh
# Installs what is needed, builds, and runs every test. The tests start and
# stop whatever they need themselves (MariaDB, a pty, an HTTP server, the
# offscreen platform).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
cd build
ctest --output-on-failure --timeout 600 -j2
