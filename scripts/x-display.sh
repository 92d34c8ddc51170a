# Sourced by with-wine.sh and with-displays.sh, which start X servers that
# pick a free display themselves (-displayfd), so parallel runs never race
# for the same number.
# Prints the display number that the X server PID reported in FILE, waiting
# for it at most 10 s and no longer than the server runs; prints nothing when
# none came.
reported_display() {  # reported_display FILE PID
    local display=
    for _ in $(seq 1 100); do
        display=$(head -n1 "$1" | tr -d '[:space:]')
        if [ -n "$display" ] || ! kill -0 "$2" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    echo "$display"
}
