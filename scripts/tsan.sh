#!/usr/bin/env bash
# Builds the unit tests with ThreadSanitizer (folder build-tsan) and runs them as the test
# script does: the parallel group with 4 jobs (TSAN_TEST_JOBS), then the tests that need the
# display to themselves, alone. Only Mesa's OpenGL driver is suppressed
# (tests/sanitizers/tsan.supp). Fails when a test fails or when any ThreadSanitizer report
# appears (a test process with a report ends with exit code 66). Not part of CI: on 8
# cores it takes a long time.
set -euo pipefail
source "$(dirname "$0")/common.sh"

./scripts/setup.sh

configure_and_build build-tsan "-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTARA_TSAN=ON -DZENTARA_BUILD_BENCH=OFF -DZENTARA_BUILD_HOST_TESTS=OFF" \
    zentara_tests

export TSAN_OPTIONS="suppressions=$root/tests/sanitizers/tsan.supp:halt_on_error=0:exitcode=66:second_deadlock_stack=1"
start=$SECONDS
status=0
run_tests build-tsan 900 "${TSAN_TEST_JOBS:-4}" || status=$?
if [ "$status" -eq 0 ]; then
    echo "ThreadSanitizer run passed in $(( SECONDS - start )) s"
else
    echo "ThreadSanitizer run failed after $(( SECONDS - start )) s (a failed test or a report; see above)"
fi
exit "$status"
