#!/bin/sh
# Installs what is needed, builds the program, its command-line tool and the
# logger simulator (the tests are built by scripts/test.sh), and starts the
# window on the embedded database.
set -eu
cd "$(dirname "$0")/.."

# Settings and database stay outside the build tree, where a clean rebuild
# would delete them: in the folder an installed program uses, unless named.
VR30_CONFIG_DIR=${VR30_CONFIG_DIR:-${XDG_CONFIG_HOME:-$HOME/.config}/vr30-collector}
export VR30_CONFIG_DIR
echo "VR30 Collector keeps its settings and database in $VR30_CONFIG_DIR (VR30_CONFIG_DIR names another folder)"
mkdir -p "$VR30_CONFIG_DIR"
if [ -f build/vr30-collector.ini ] && [ ! -f "$VR30_CONFIG_DIR/vr30-collector.ini" ]; then
    echo "Earlier runs kept their settings and database in $(pwd)/build: copy them to $VR30_CONFIG_DIR to go on with them"
fi

./scripts/install-deps.sh
VR30_BUILD_TARGETS="vr30-collector vr30-cli vr30-logger-sim" ./scripts/build.sh
exec ./build/vr30-collector "$@"
