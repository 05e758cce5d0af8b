#!/bin/sh
# The README's first download, run as it stands: the lines of its first-download
# block, with the build folder, the simulator's link and the home folder made
# private to this run. Fails when a command of the README no longer works, when
# it stores other than the README says, or when its configuration folder is not
# the one scripts/run.sh gives the window.
#   test_readme.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1
build=$2
readme="$src/README.md"
work=$(mktemp -d)
sim_pid=
cleanup() {
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    # The simulator was started by the README's line; whatever it left runs on our link.
    pkill -f -- "--link $work/vr30-logger" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }

# The block after the marker comment, between its fences.
awk '/run by tests\/scripts\/test_readme.sh/ { marked = 1; next }
     marked && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$readme" >"$work/block.sh"
[ -s "$work/block.sh" ] || fail "no first-download block in README.md"
last_line=$(grep -n -m1 '^## The package' "$readme" | cut -d: -f1)
[ -n "$last_line" ] && [ "$last_line" -le 60 ] || fail "the first download and the package do not fit the README's first 60 lines"

# The same folder as scripts/run.sh gives the window, for the same home.
export HOME="$work/home"
mkdir -p "$HOME"
unset VR30_CONFIG_DIR XDG_CONFIG_HOME || true
folder_of() { sh -c "$1
echo \"\$VR30_CONFIG_DIR\""; }
run_folder=$(folder_of "$(grep -m1 '^VR30_CONFIG_DIR=' "$src/scripts/run.sh")")
readme_folder=$(folder_of "$(grep -m1 '^export VR30_CONFIG_DIR=' "$work/block.sh")")
[ "$run_folder" = "$readme_folder" ] || fail "README uses $readme_folder, scripts/run.sh $run_folder"
[ "$run_folder" = "$HOME/.config/vr30-collector" ] || fail "scripts/run.sh keeps the data in $run_folder"

# The lines as a user types them: after a line that starts something in the
# background, the next waits until its link is there, as a user would see.
sed -e "s|\./build/|$build/|g" -e "s|/tmp/vr30-logger|$work/vr30-logger|g" "$work/block.sh" |
    awk -v link="$work/vr30-logger" '
        { print }
        /&[ \t]*(#.*)?$/ { print "for i in $(seq 100); do [ -e " link " ] && break; sleep 0.1; done" }' >"$work/run.sh"
echo "--- the README's lines as run:"
cat "$work/run.sh"
echo "---"
(cd "$work" && sh -eu "$work/run.sh") >"$work/out.txt" 2>&1 || { cat "$work/out.txt"; fail "a README line failed"; }
cat "$work/out.txt"

# What the README promises: 375 of the 500 records stored (every 4th was sent
# already), the download completed, in the folder the window opens.
status=$(VR30_CONFIG_DIR="$run_folder" "$build/vr30-cli" status)
records=$(echo "$status" | awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "records") c = i } NR == 2 { print $c }')
[ "$records" = 375 ] || fail "stored $records records, the README says 375: $status"
echo "$status" | grep -q "Completed" || fail "the download did not complete: $status"
grep -q "Completed" "$work/out.txt" || fail "the download's last lines do not say it completed"
[ -f "$run_folder/vr30-collector.ini" ] || fail "no settings in $run_folder"
echo "PASS: README first download"
