#!/usr/bin/env bash
# Sets up the machine, builds Zentara (VST3 and Standalone, Release, folder build/) and
# starts the Standalone app. The test script builds in folders of its own.
set -euo pipefail
source "$(dirname "$0")/common.sh"

./scripts/setup.sh
configure_and_build build "-DCMAKE_BUILD_TYPE=Release -DZENTARA_BUILD_TESTS=OFF -DZENTARA_BUILD_BENCH=OFF" \
    Zentara_VST3 Zentara_Standalone

app="build/Zentara_artefacts/Release/Standalone/Zentara"
echo "VST3 bundle: build/Zentara_artefacts/Release/VST3/Zentara.vst3"
if [ -z "${DISPLAY:-}" ]; then
    echo "No display: starting the app under Xvfb."
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$app"
fi
exec "$app"
