# Starts an X server without a screen (Xvfb) for the few tests that need a real
# X11 display: window titles as the window system gets them, the mouse wheel,
# the keyboard focus. Sourced by scripts/test.sh. A server that already runs
# is reused; it accepts local connections only.
#
# Exports ZELTRIN_TEST_DISPLAY (such as ":1").

zeltrin_xvfb_start() {
    local base display
    base=/tmp/zeltrin-xvfb-$(id -u)
    if ! command -v Xvfb >/dev/null; then
        echo "xvfb.sh: Xvfb is not installed" >&2
        return 1
    fi
    mkdir -p "$base"
    chmod 0700 "$base"

    (
        # Test runs that start at once share one server.
        flock 9
        if [ -s "$base/display" ] && [ -s "$base/pid" ] && kill -0 "$(cat "$base/pid")" 2>/dev/null &&
            [ -S "/tmp/.X11-unix/X$(tr -dc '0-9' <"$base/display")" ]; then
            exit 0
        fi
        rm -f "$base/display"
        # The server picks a free display and writes its number once it is ready.
        setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
            3>"$base/display" 9>&- </dev/null >"$base/log" 2>&1 &
        echo $! >"$base/pid"
        for _ in $(seq 100); do
            [ -s "$base/display" ] && exit 0
            sleep 0.1
        done
        exit 1
    ) 9>"$base/lock" || {
        echo "xvfb.sh: Xvfb did not start (see $base/log)" >&2
        return 1
    }

    display=$(tr -dc '0-9' <"$base/display")
    export ZELTRIN_TEST_DISPLAY=":$display"
}

zeltrin_xvfb_start
unset -f zeltrin_xvfb_start
