# Shared settings of the build scripts (sourced, not run).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

export CCACHE_BASEDIR="$(dirname "$root")"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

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
