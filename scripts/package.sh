#!/bin/sh
# Builds the Debian package of VR30 Collector into dist/:
#   dist/vr30-collector_<version>-<revision>_<arch>.deb
# A release build of the product alone (no tests, no benchmarks) in ./build-pkg,
# with Debian's hardening flags, packed by CPack. CMAKE_BUILD_PARALLEL_LEVEL
# limits the build's jobs.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/install-deps.sh

# Debian's compiler and linker flags for packages: stack protector, fortified
# functions, read-only relocations bound at start. They count when build-pkg is
# first configured.
DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_BUILD_MAINT_OPTIONS
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS

# Every library the programs use is in the system's own folders: no RUNPATH
# (Qt's project setup would add $ORIGIN/../lib/<triplet>).
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_SKIP_INSTALL_RPATH=ON -DVR30_BUILD_TESTS=OFF -DVR30_BUILD_BENCH=OFF >/dev/null
cmake --build build-pkg
mkdir -p dist
rm -f dist/vr30-collector_*.deb
(cd build-pkg && cpack -G DEB -D CPACK_OUTPUT_FILE_PREFIX="$root/dist")
ls dist/vr30-collector_*.deb
