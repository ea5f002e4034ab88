#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the full suite in an
# optimised build (folder build-test), then the unit tests again with AddressSanitizer
# and UndefinedBehaviorSanitizer (folder build-asan). Any failure or sanitizer report
# fails the run. The app's own build (scripts/start.sh) stays in build/.
set -euo pipefail
source "$(dirname "$0")/common.sh"

./scripts/setup.sh

# Optimised as the shipped plug-in is, with line tables (a crash's stack names its
# lines) instead of full debug information, which more than doubled each compile.
configure_and_build build-test "-DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-g1 -DCMAKE_CXX_FLAGS=-g1"
run_tests build-test 600 "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
configure_and_build build-asan "-DCMAKE_BUILD_TYPE=Debug -DZENTARA_SANITIZE=ON -DZENTARA_BUILD_BENCH=OFF -DZENTARA_BUILD_HOST_TESTS=OFF" \
    zentara_tests
run_tests build-asan 900 "$jobs"
