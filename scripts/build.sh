#!/bin/sh
# Configures and builds into ./build (Release with debug info). Extra arguments
# go to cmake's configure step; VR30_BUILD_TARGETS names the targets to build
# (all of them when unset).
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# shellcheck disable=SC2086 # the targets are words
cmake --build build ${VR30_BUILD_TARGETS:+--target $VR30_BUILD_TARGETS}
