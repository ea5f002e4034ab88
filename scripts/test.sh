#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the full suite in an
# optimised build, then the unit tests again with AddressSanitizer and
# UndefinedBehaviorSanitizer. Any failure or sanitizer report fails the run.
set -euo pipefail
source "$(dirname "$0")/common.sh"

./scripts/setup.sh

# Tests that check an idle window draws nothing need the display to themselves: a
# window of a test running beside them would expose theirs and cause frames. So do
# the tests that read hosted windows' pixels off the screen or drive the pointer.
quiet_display_tests='NothingChangesDrawsNoFrames|HostedEditor\.|StandaloneApp\.WindowAtFullZoom'

run_tests() {
    local folder="$1" timeout="$2"
    xvfb ctest --test-dir "$folder" --output-on-failure -j "$jobs" --timeout "$timeout" -E "$quiet_display_tests"
    xvfb ctest --test-dir "$folder" --output-on-failure --timeout "$timeout" -R "$quiet_display_tests"
}

configure_and_build build "-DCMAKE_BUILD_TYPE=RelWithDebInfo"
run_tests build 600

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
configure_and_build build-asan "-DCMAKE_BUILD_TYPE=Debug -DZENTARA_SANITIZE=ON -DZENTARA_BUILD_BENCH=OFF -DZENTARA_BUILD_HOST_TESTS=OFF" \
    zentara_tests
run_tests build-asan 900
