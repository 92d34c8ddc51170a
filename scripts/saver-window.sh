# Sourced by the scripts that start quillmoor.scr under Xvfb and look at it.

# wait_for_saver_window TRIES: polls every 0.1 s for the full-screen saver's
# X window; fails when it has not appeared after TRIES polls.
wait_for_saver_window() {
    local tries=$1
    for _ in $(seq 1 "$tries"); do
        if xdotool search --name '^Screen Saver$' >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}
