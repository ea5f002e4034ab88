#!/usr/bin/env bash
# Measures the CPU an open, idle editor with 120 cached components costs the process
# (software OpenGL under Xvfb). Usage: measure_idle_cost.sh [build folder] (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"

for zoom in 1.0 0.75; do
    ZENTARA_IDLE_ZOOM="$zoom" ZENTARA_IDLE_SECONDS="${ZENTARA_IDLE_SECONDS:-10}" \
        xvfb-run -a -s "-screen 0 1920x1200x24" \
        "$build/tests/zentara_tests" --gtest_also_run_disabled_tests \
        --gtest_filter='RenderingIdleCost.*' | grep IDLE_COST
done
