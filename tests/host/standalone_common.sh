# Shared by the Standalone app's test scripts (sourced, not run): starting the app with
# settings of its own, finding its editor window, picturing only that window and probing
# the picture.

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

# store_zoom ENTRY: the zoom menu's entry the app starts at (the plug-in's per-user setting).
store_zoom() {
    mkdir -p "$XDG_CONFIG_HOME/quarnel/Zentara"
    cat > "$XDG_CONFIG_HOME/quarnel/Zentara/Zentara.config" <<XML
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="SCALE" val="$1"/>
</PROPERTIES>
XML
}

# app_is_running: false (with the app's log) once the app has ended.
app_is_running() {
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the app ended on its own:"
        cat "$config/app.log"
        pid=""
        return 1
    fi
}

# start_app APP WIDTHxHEIGHT: starts the app and waits (30 s at most) for its editor, the
# child of the app's window "Zentara" of that size; sets left and top to its position on
# the screen. Fails when the app ends or no such window appears.
start_app() {
    local size="$2" geometry=""
    "$1" > "$config/app.log" 2>&1 &
    pid=$!

    for _ in $(seq 1 150); do
        app_is_running || return 1
        geometry="$(xwininfo -root -tree 2>/dev/null | grep -A3 '"Zentara"' | grep -o "$size+[0-9-]*+[0-9-]*  *+[0-9-]*+[0-9-]*" | head -1)"
        [ -n "$geometry" ] && break
        sleep 0.2
    done

    if [ -z "$geometry" ]; then
        echo "no $size editor window inside a window named Zentara appeared:"
        xwininfo -root -tree | grep -A3 '"Zentara"'
        return 1
    fi

    # The absolute position is the last pair.
    window_size="$size"
    left="$(echo "$geometry" | awk '{print $2}' | cut -d+ -f2)"
    top="$(echo "$geometry" | awk '{print $2}' | cut -d+ -f3)"
    echo "editor window $size at $left,$top"
}

# The probes: checks+=("x y low high what") with x, y in the editor window's pixels and
# low ... high the wanted brightness (0 ... 255, the mean of red, green and blue).
checks=()

# add_layout_checks NUMERATOR DENOMINATOR: the background, and the twelve strips of the
# current octave (natural notes light, sharp ones dark), at the content's coordinates
# for zoom 1 scaled by NUMERATOR / DENOMINATOR.
add_layout_checks() {
    local n="$1" d="$2" p x y
    for p in "700 985" "75 340" "1340 995"; do
        set -- $p
        checks+=("$(( $1 * n / d )) $(( $2 * n / d )) 12 70 background")
    done
    local xs=(83 187 289 394 498 608 712 817 923 1025 1130 1230)
    local sharp=(0 1 0 1 0 0 1 0 1 0 1 0)
    for i in $(seq 0 11); do
        for y in 500 700; do
            x=$(( (xs[i] + 12) * n / d ))
            if [ "${sharp[i]}" = 1 ]; then
                checks+=("$x $(( y * n / d )) 15 90 sharp-note-strip-$i")
            else
                checks+=("$x $(( y * n / d )) 170 255 natural-note-strip-$i")
            fi
        done
    done
}

# picture_window FILE: the editor window's own pixels as the screen shows them (nothing
# of other windows around it).
picture_window() {
    import -window root -crop "$window_size+$left+$top" +repage "$1" 2>/dev/null
}

# probe FILE: true when every check holds in the picture; failures lists the others.
failures=()
probe() {
    failures=()
    local file="$1" format="" values i=0 c v
    for c in "${checks[@]}"; do
        set -- $c
        format+="%[fx:int(255*(p{$1,$2}.r+p{$1,$2}.g+p{$1,$2}.b)/3+0.5)] "
    done
    read -r -a values <<< "$(convert "$file" -format "$format" info: 2>/dev/null)"
    for c in "${checks[@]}"; do
        set -- $c
        v="${values[i]:-none}"
        if ! [ "$v" -ge "$3" ] 2>/dev/null || ! [ "$v" -le "$4" ]; then
            failures+=("$5 at $1,$2: $v (wanted $3 .. $4)")
        fi
        i=$(( i + 1 ))
    done
    [ ${#failures[@]} -eq 0 ]
}

# picture_until_probes_pass FILE: pictures the window until every check holds (10 s at
# most: the first frames may still be on their way); false with failures set otherwise.
picture_until_probes_pass() {
    for _ in $(seq 1 40); do
        app_is_running || return 1
        picture_window "$1"
        if probe "$1"; then return 0; fi
        sleep 0.25
    done
    echo "screenshot: $1"
    printf 'probe failed: %s\n' "${failures[@]}"
    return 1
}
