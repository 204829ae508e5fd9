# The whole send over a slow link: `quillbox-cli send` (anonymize, JPEG-LS, pack, upload) of
# 300 CT slices made as real ones are (quillbox-bench make-scans; tests/kit/ScanImages.h) with
# CompressImages=JPEG-LS, against the same bytes made by hand (DCMTK's `dcmcjpls` on both
# cores, `zip -0 -P`) followed by `curl -T` of the package. Both upload to one loopback pyftpdlib whose data connections are throttled to
# 2.5 MB/s each way (its ThrottledDTPHandler). Goal: ratio <= 0.6.
source "$QUILLBOX_SOURCE_DIR/bench/lib/ftp_server.sh"
source "$QUILLBOX_SOURCE_DIR/bench/lib/scans.sh"
ftp_user=bench@example.org
link_rate=2500000

bench_prepare() {
    local work=$1
    scan_series "$work/src" 300 ct
    mkdir -p "$work/root/upload" "$work/home"
    start_bench_ftp_server "$work" "$ftp_user" --rate "$link_rate"
    printf '[GENERAL]\r\nFTPAddress=127.0.0.1\r\nFTPort=%s\r\nFTPUploadDir=upload\r\nUser ID=%s\r\nAutoPass=1\r\nShowDownloadInfo=False\r\nCompressImages=JPEG-LS\r\n' \
        "$(cat "$work/port")" "$ftp_user" >"$work/home/Quillbox.ini"
}

bench_ours() {
    local work=$1
    find "$work/root/upload" -name '*.zip' -delete
    "$QCLI" --home "$work/home" send --password-stdin "$work"/src/*.dcm \
        <"$work/password" >"$work/ours.out" 2>"$work/ours.log"
}

bench_peer() {
    local work=$1
    rm -f "$work/peer.zip" "$work/root/upload/peer.zip"
    jpegls_peer_package "$work/src" "$work"
    curl -sS --user "$ftp_user:$(cat "$work/password")" -T "$work/peer.zip" \
        "ftp://127.0.0.1:$(cat "$work/port")/upload/peer.zip"
}
