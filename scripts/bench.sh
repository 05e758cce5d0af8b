#!/bin/sh
# Builds and runs every benchmark; each prints its own figures. Takes a few
# minutes: the database and window benchmarks first fill 1,000,000 rows.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
b=build/bench
$b/download/bench_download
$b/download/bench_incremental
$b/database/bench_database
$b/cloud/bench_cloud_sender
$b/export/bench_xls_export
$b/export/bench_cli_export
$b/export/bench_cli_export 1000000 csv
$b/cli/bench_cli_status
QT_QPA_PLATFORM=offscreen $b/ui/bench_window
QT_QPA_PLATFORM=offscreen $b/ui/bench_schedule
QT_QPA_PLATFORM=offscreen $b/ui/bench_chart
