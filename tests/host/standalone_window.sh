#!/usr/bin/env bash
# Starts the Standalone app at its 1400 x 1000 design size (a stored zoom of 125, between
# the menu's 120 and 130 %, gives scale 1), saves a picture of the window and checks with pixel
# probes that the parts are where the layout puts them. The app gets no audio device
# under Xvfb, so the probes look at what is drawn without a signal: the background, the
# twelve strips of the current octave (natural notes light, sharp ones dark), the
# display's flat curve and the meters at rest.
set -u
app="$1"
shot="$2"
source "$(dirname "$0")/standalone_common.sh"

store_zoom 125
start_app "$app" 1400x1000 || exit 1

add_layout_checks 1 1
# The display (80, 70, 1240, 245): with every band at 0 dB its curve is a flat line on
# the 0 dB row (y 160) across the width, with the dark display just above and below.
for x in 300 700 1100; do
    checks+=("$x 160 100 255 curve" "$x 152 0 40 display-above-curve" "$x 168 0 40 display-below-curve" "$x 250 0 40 display")
done
# Meters at rest (no signal reaches the app): the input and output meter tracks are dark.
for p in "22 600" "50 600" "1340 600" "1370 600"; do checks+=("$p 5 60 meter"); done

picture_until_probes_pass "$shot" || exit 1
echo "screenshot: $shot"
echo "${#checks[@]} probes passed"
echo "1 passed, 0 failed"
exit 0
