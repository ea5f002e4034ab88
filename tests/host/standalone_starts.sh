#!/usr/bin/env bash
# Starts the Standalone app on the current X display, waits for its window, saves a
# picture of the screen and closes the app. Fails when no window appears or the app
# dies on its own.
set -u
app="$1"
shot="$2"

if [ -z "${DISPLAY:-}" ]; then
    echo "needs an X display (run under xvfb-run)"
    exit 1
fi

config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
# Keep the app's settings out of the real folders.
export HOME="$config" XDG_CONFIG_HOME="$config/user" XDG_CONFIG_DIRS="$config/machine"

"$app" > "$config/app.log" 2>&1 &
pid=$!

found=""
for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the app ended before showing a window:"
        cat "$config/app.log"
        exit 1
    fi
    if xwininfo -root -tree 2>/dev/null | grep -q '"Zentara"'; then
        found=yes
        break
    fi
    sleep 0.2
done

if [ -z "$found" ]; then
    echo "no window named Zentara appeared"
    kill "$pid" 2>/dev/null
    exit 1
fi

sleep 2
xwininfo -root -tree | grep '"Zentara"' | head -3
if command -v import > /dev/null; then
    import -window root "$shot" && echo "screenshot: $shot"
fi

if ! kill -0 "$pid" 2>/dev/null; then
    echo "the app ended after showing its window"
    exit 1
fi
kill "$pid"
wait "$pid" 2>/dev/null
echo "1 passed, 0 failed"
exit 0
