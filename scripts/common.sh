# Shared settings of the build scripts (sourced, not run).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

export CCACHE_BASEDIR="$(dirname "$root")"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# The test and benchmark programs use precompiled headers; the compiler cache takes
# their sources only when told that the headers' time and build macros do not matter.
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

jobs="${JOBS:-$(nproc)}"

# configure_and_build FOLDER "CMAKE OPTIONS" [TARGET...]
configure_and_build() {
    local folder="$1" options="$2"
    shift 2
    # shellcheck disable=SC2086
    cmake -S . -B "$folder" $options
    if [ $# -gt 0 ]; then
        local targets=()
        for t in "$@"; do targets+=(--target "$t"); done
        cmake --build "$folder" -j "$jobs" "${targets[@]}"
    else
        cmake --build "$folder" -j "$jobs"
    fi
}

xvfb() {
    xvfb-run -a -s "-screen 0 1920x1200x24" "$@"
}

# Tests that need the X display to themselves, run one after another on a display of
# their own after the others:
#  - keyboard focus belongs to the whole display, and a window of a test running beside
#    them can take it (PopUpManagerFocus, QRNLookWithFocus, QRNUIElementsWithFocus);
#  - an idle window must draw nothing, and a window of another test mapped over it or
#    taken away exposes it and makes it draw (NothingChangesDrawsNoFrames, and
#    SoftwarePath, which counts the framework's repaints of a window);
#  - reading a window's pixels off the screen shows any window lying over it
#    (EditorWindow, FilterControlPicture, HostedEditor, StandaloneApp);
#  - the hosted editor tests move the pointer (HostedEditor).
quiet_display_tests='NothingChangesDrawsNoFrames|Focus\.|^SoftwarePath\.|^EditorWindow\.|^FilterControlPicture\.|^HostedEditor\.|^StandaloneApp\.'

# run_tests FOLDER TIMEOUT PARALLEL_JOBS: every test of the build, the ones that need the
# display to themselves alone after the others; each group on its own X display. Both
# groups run even when the first fails; the result fails when either did.
run_tests() {
    local folder="$1" timeout="$2" parallel="$3" status=0
    xvfb ctest --test-dir "$folder" --output-on-failure -j "$parallel" --timeout "$timeout" -E "$quiet_display_tests" || status=1
    xvfb ctest --test-dir "$folder" --output-on-failure --timeout "$timeout" -R "$quiet_display_tests" || status=1
    return "$status"
}
