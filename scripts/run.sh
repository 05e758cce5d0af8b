#!/bin/sh
# Installs what is needed, builds, and starts VR30 Collector on the embedded database.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
exec ./build/vr30-collector "$@"
