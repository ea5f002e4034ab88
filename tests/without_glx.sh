#!/usr/bin/env bash
# Runs tests meant for displays without OpenGL on an X server of their own that offers no
# GLX, as some remote sessions, virtual machines and headless set-ups do: Xvfb with its
# GLX extension switched off. The X server is this script's own, so the tests share their
# display with nothing. Arguments: the test program and its GoogleTest filter.
set -euo pipefail
tests="$1"
filter="$2"

folder="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -extension GLX -nolisten tcp 3> "$folder/display" 2> "$folder/xvfb.log" &
server=$!
trap 'kill "$server" 2> /dev/null; wait "$server" 2> /dev/null; rm -rf "$folder"' EXIT

for _ in $(seq 1 100); do
    [ -s "$folder/display" ] && break
    sleep 0.1
done

if [ ! -s "$folder/display" ]; then
    echo "Xvfb did not start:"
    cat "$folder/xvfb.log"
    exit 1
fi

export DISPLAY=":$(head -n 1 "$folder/display")"
# The tests fail, rather than skip, should the display offer GLX after all.
export ZENTARA_DISPLAY_WITHOUT_GLX=1
"$tests" --gtest_filter="$filter"
