# The window's responsiveness while it builds and uploads a package of about 200 MB: 1000
# CT-like 512x512 images (500 MB) are anonymized, packed and sent from the window (offscreen)
# to a loopback pyftpdlib. The figure is the longest gap between two turns of the event loop,
# measured with a 10 ms timer, in seconds; the peer is the bound the window must stay under
# (0.100 s). Gaps of 50 ms and more are listed with the steps around them in ours.log.
source "$QUILLBOX_SOURCE_DIR/bench/lib/ftp_server.sh"
bench_figure_from_output=1
ui_images=${QUILLBOX_BENCH_UI_IMAGES:-1000}

bench_prepare() {
    local work=$1
    "$QB" make-ct "$work/images" "$ui_images"
    mkdir -p "$work/root/upload" "$work/home"
    start_bench_ftp_server "$work" bench
    printf '[GENERAL]\r\nUser ID=bench\r\nFTPAddress=127.0.0.1\r\nFTPort=%s\r\nFTPUploadDir=upload\r\n' \
        "$(cat "$work/port")" >"$work/home/Quillbox.ini"
}

bench_ours() {
    local work=$1
    rm -f "$work"/root/upload/*.zip
    "$QUILLBOX_BUILD_DIR/bench/quillbox-ui-bench" "$work/home" "$work/images" "$work/password" \
        2>>"$work/ours.log"
}

bench_peer() {
    echo 0.100
}
