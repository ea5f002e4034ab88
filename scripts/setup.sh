#!/usr/bin/env bash
# Installs everything Zentara needs to build, test and run on Debian 12.
# Safe to run again: apt skips what is already there. Runs as root or via sudo.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache
    juce-modules-source libexpat1-dev
    libgtest-dev libbenchmark-dev
    xvfb xauth x11-utils imagemagick
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
apt_opts=(-o DPkg::Lock::Timeout=600 -o Acquire::Retries=3)
"${sudo_cmd[@]}" apt-get "${apt_opts[@]}" update -qq
"${sudo_cmd[@]}" apt-get "${apt_opts[@]}" install -y -qq --no-install-recommends "${missing[@]}"
