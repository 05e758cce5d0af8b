#!/bin/sh
# Installs what is needed, builds, and runs every test twice: as shipped
# (./build) and under AddressSanitizer and UndefinedBehaviorSanitizer
# (./build-asan); then the package test. The tests start and stop whatever
# they need themselves (MariaDB, a pty, an HTTP server, the offscreen platform).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
status=0
(cd build && ctest --output-on-failure --timeout 600 -j2) || status=1

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVR30_SANITIZE=ON -DVR30_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan
# Qt and the other system libraries are not instrumented: ASan checks our own
# accesses only. The first report ends the test program. Leak checking stays on.
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS UBSAN_OPTIONS
(cd build-asan && ctest --output-on-failure --timeout 600 -j2) || status=1

# The Debian package, once: built in ./build-pkg, checked with lintian,
# installed, run, removed and purged (as root; it says why it skips otherwise).
sh tests/package/test_package.sh || status=1
exit $status
