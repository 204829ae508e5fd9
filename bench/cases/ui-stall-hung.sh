# The window against a server that answers the login and then nothing: DOWNLOADS is
# refreshed and a few files are sent from the window (offscreen); each run hangs until the
# person cancels it (Esc for the listing, the Cancel button for the upload). The figure is
# the longest gap between two turns of the event loop, measured with a 10 ms timer, in
# seconds; the peer is the bound the window must stay under (0.100 s). The time from each
# cancel to the window being idle again is printed at the end (goal: at most 1 s).
source "$QUILLBOX_SOURCE_DIR/bench/lib/ftp_server.sh"
bench_figure_from_output=1

bench_prepare() {
    local work=$1
    "$QB" make-ct "$work/images" 20
    mkdir -p "$work/root/upload" "$work/home"
    start_bench_ftp_server "$work" bench --silent-after-login
    printf '[GENERAL]\r\nUser ID=bench\r\nFTPAddress=127.0.0.1\r\nFTPort=%s\r\nFTPUploadDir=upload\r\n' \
        "$(cat "$work/port")" >"$work/home/Quillbox.ini"
    : >"$work/cancel-to-idle"
}

bench_ours() {
    local work=$1
    "$QUILLBOX_BUILD_DIR/bench/quillbox-ui-hung-bench" "$work/home" "$work/images" \
        "$work/password" "$work/cancel-to-idle" 2>>"$work/ours.log"
}

bench_peer() {
    echo 0.100
}

bench_cleanup() {
    local work=$1
    if [ -s "$work/cancel-to-idle" ]; then
        printf 'ui-stall-hung cancel_to_idle median=%.3f max=%.3f (seconds, goal <= 1)\n' \
            "$(sort -g "$work/cancel-to-idle" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')" \
            "$(sort -g "$work/cancel-to-idle" | tail -n 1)"
    fi
    if [ -s "$work/server.pid" ]; then
        kill "$(cat "$work/server.pid")" 2>/dev/null || true
        wait "$(cat "$work/server.pid")" 2>/dev/null || true
    fi
}
