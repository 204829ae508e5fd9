# The package build with CompressImages=JPEG-LS: `quillbox-cli pack` of 300 CT slices made as
# real ones are (anonymized copies in lossless JPEG-LS, random password, zip run, MD5 name)
# against the same work done with DCMTK's tools: `dcmcjpls` on every slice, two at a time for
# the two cores, then Info-ZIP `zip -0 -P` of the JPEG-LS files (they hold the same bytes as
# ours: deflate gains nothing on them). The peer does not anonymize. Its CPU time, on stderr,
# bounds what the codec itself needs: divided by the cores it is the least wall time any build
# of these slices can take. Goal: ratio <= 0.35.
source "$QUILLBOX_SOURCE_DIR/bench/lib/scans.sh"

bench_prepare() {
    scan_series "$1/src" 300 ct
    mkdir -p "$1/home"
    printf '[GENERAL]\r\nUser ID=bench@example.org\r\nShowDownloadInfo=True\r\nAutoPass=0\r\nGeneratePass=1\r\nCompressImages=JPEG-LS\r\n' \
        >"$1/home/Quillbox.ini"
}
bench_ours() {
    rm -f "$1"/home/*.zip
    "$QCLI" --home "$1/home" pack "$1"/src/*.dcm >/dev/null 2>"$1/ours.log"
}
bench_peer() {
    jpegls_peer_package "$1/src" "$1"
}
