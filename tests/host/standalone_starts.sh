#!/usr/bin/env bash
# Starts the Standalone app as a new user does (no settings yet: the zoom menu's
# default entry, which shows the 1400 x 1000 content at 0.75), waits for its editor
# window, checks with pixel probes that it draws the background and the strips of the
# current octave, saves a picture of that window alone and closes the app. Fails when no
# window appears, the probes fail or the app dies on its own.
set -u
app="$1"
shot="$2"
source "$(dirname "$0")/standalone_common.sh"

start_app "$app" 1050x750 || exit 1
add_layout_checks 3 4
picture_until_probes_pass "$shot" || exit 1
echo "screenshot: $shot"

app_is_running || exit 1
echo "${#checks[@]} probes passed"
echo "1 passed, 0 failed"
exit 0
