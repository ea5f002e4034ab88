#!/usr/bin/env bash
# Starts the Standalone app at zoom 100 % (the stored menu entry 125 shows the window's
# content at its full 1400 x 1000), saves a picture of the window after a second and
# checks with pixel probes that the parts are where the layout puts them. The app gets
# no audio device under Xvfb, so the probes look at what is drawn without a signal:
# the background, the twelve strips of the current octave (natural notes light, sharp
# ones dark), the display's flat curve and the meters at rest.
set -u
app="$1"
shot="$2"

if [ -z "${DISPLAY:-}" ]; then
    echo "needs an X display (run under xvfb-run)"
    exit 1
fi
for tool in xwininfo import convert; do
    if ! command -v "$tool" > /dev/null; then
        echo "needs $tool"
        exit 1
    fi
done

config="$(mktemp -d)"
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
    rm -rf "$config"
}
trap cleanup EXIT
# Keep the app's settings out of the real folders.
export HOME="$config" XDG_CONFIG_HOME="$config/user" XDG_CONFIG_DIRS="$config/machine" XDG_DATA_HOME="$config/data"

# The plug-in's per-user settings: the zoom menu's entry 125 is the full size.
mkdir -p "$XDG_CONFIG_HOME/quarnel/Zentara"
cat > "$XDG_CONFIG_HOME/quarnel/Zentara/Zentara.config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="SCALE" val="125"/>
</PROPERTIES>
XML

"$app" > "$config/app.log" 2>&1 &
pid=$!

# The editor's window: the 1400 x 1000 child of the app's window "Zentara" (at any
# other zoom it would have another size).
geometry=""
for _ in $(seq 1 150); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the app ended before showing its window:"
        cat "$config/app.log"
        pid=""
        exit 1
    fi
    geometry="$(xwininfo -root -tree 2>/dev/null | grep -A3 '"Zentara"' | grep -o '1400x1000+[0-9-]*+[0-9-]*  *+[0-9-]*+[0-9-]*' | head -1)"
    [ -n "$geometry" ] && break
    sleep 0.2
done

if [ -z "$geometry" ]; then
    echo "no 1400 x 1000 editor window inside a window named Zentara appeared:"
    xwininfo -root -tree | grep -A3 '"Zentara"'
    exit 1
fi

# The absolute position is the last pair.
left="$(echo "$geometry" | awk '{print $2}' | cut -d+ -f2)"
top="$(echo "$geometry" | awk '{print $2}' | cut -d+ -f3)"
echo "editor window at $left,$top"

# Each check: x y low high what. Coordinates are the content's at zoom 1.
checks=()
for p in "700 985" "75 340" "1340 995"; do checks+=("$p 12 70 background"); done
# Strips of the current octave: natural notes light, sharp ones dark.
xs=(83 187 289 394 498 608 712 817 923 1025 1130 1230)
sharp=(0 1 0 1 0 0 1 0 1 0 1 0)
for i in $(seq 0 11); do
    for y in 500 700; do
        if [ "${sharp[i]}" = 1 ]; then
            checks+=("$(( xs[i] + 12 )) $y 15 90 sharp-note-strip-$i")
        else
            checks+=("$(( xs[i] + 12 )) $y 170 255 natural-note-strip-$i")
        fi
    done
done
# The display (80, 70, 1240, 245): with every band at 0 dB its curve is a flat line on
# the 0 dB row (y 160) across the width, with the dark display just above and below.
for x in 300 700 1100; do
    checks+=("$x 160 100 255 curve" "$x 152 0 40 display-above-curve" "$x 168 0 40 display-below-curve" "$x 250 0 40 display")
done
# Meters at rest (no signal reaches the app): the input and output meter tracks are dark.
for p in "22 600" "50 600" "1340 600" "1370 600"; do checks+=("$p 5 60 meter"); done

format=""
for c in "${checks[@]}"; do
    set -- $c
    format+="%[fx:int(255*(p{$1,$2}.r+p{$1,$2}.g+p{$1,$2}.b)/3+0.5)] "
done

failures=()
probe() {
    failures=()
    local values i=0
    read -r -a values <<< "$(convert "$shot" -format "$format" info: 2>/dev/null)"
    for c in "${checks[@]}"; do
        set -- $c
        local v="${values[i]:-none}"
        if ! [ "$v" -ge "$3" ] 2>/dev/null || ! [ "$v" -le "$4" ]; then
            failures+=("$5 at $1,$2: $v (wanted $3 .. $4)")
        fi
        i=$(( i + 1 ))
    done
    [ ${#failures[@]} -eq 0 ]
}

sleep 1
ok=""
for _ in $(seq 1 20); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the app ended after showing its window:"
        cat "$config/app.log"
        pid=""
        exit 1
    fi
    import -window root -crop "1400x1000+$left+$top" +repage "$shot" 2>/dev/null
    if probe; then ok=yes; break; fi
    sleep 0.5
done

echo "screenshot: $shot"
if [ -z "$ok" ]; then
    printf 'probe failed: %s\n' "${failures[@]}"
    exit 1
fi

echo "${#checks[@]} probes passed"
echo "1 passed, 0 failed"
exit 0
